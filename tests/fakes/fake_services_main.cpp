// fake-services: every outside party of the launcher on loopback, for the demo and the
// end-to-end tests. Prints one line "fake-services ready <base> <endpoints file>" once it
// answers; reads control commands on stdin ("lobby-join", "crash", "set {json}", "state");
// ends on SIGINT or SIGTERM.
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <thread>

#include "fakes/fake_services.hpp"

namespace {

using vdh::Json;
using vdh::fakes::FakeServicesOptions;

// Printed for --help, after an unknown option or a missing value, and when --state-dir is absent.
constexpr const char* kUsage = R"(usage: fake-services --state-dir DIR [options]
  --fast                     short delays everywhere (tests)
  --offer-after-ms N  --accept-window-ms N  --others-accept-ms N  --vote-ms N
  --host-after-ms N  --game-ms N  --end-grace-ms N  --lobby-countdown-ms N
  --rejoin-window-ms N       the matchmaking run's delays
  --scenario NAME            crash | expired-session | update-offered | update-required | banned | lose
  --crash-after-ms N         the game is told to crash N ms after it connected (once)
  --expire-session-after-ms N  the session stops working N ms after the first sign-in
  --min-launcher-version V   the lowest launcher version the service accepts
  --update-version V         offer a launcher update to V ...
  --update-package FILE      ... whose package is FILE
  --hold-update              the package's last piece waits for release-update
  --offer-update-later       the update is offered only on offer-update
  --tamper-update            the package served differs from the one signed in its last byte
  --punishment TYPE          an active sanction (ban, queue_ban, ...)
  --download-delay-ms N      each installation file waits N ms (to watch the progress)
  --assets N  --libraries N  --mods N   sizes of the mirrored installation
  --game-jar FILE            the game stand-in (default: the one built with this program)
  --no-discord               no Discord stand-in
  --game-window              the game stand-in shows a small window during its match (the demo)
Control on stdin or POST {base}/control/<command> with a JSON body:
  lobby-join [{"name":..}]  lobby-ready  lobby-leave-other  crash  end-match  end-vote  others-decline
  expire-session  set {"voteMs":..,"gameMs":..,...}   state (stdin only; GET {base}/control/state)
  offer-update  release-update (GET {base}/control/update: downloads waiting, package requests)
)";

// Accepts only a string that strtol consumes completely: "250" and "-1" pass, while "" and "250ms"
// end the program with status 2.
int to_int(const char* flag, const char* v) {
  char* end = nullptr;
  long n = std::strtol(v, &end, 10);
  if (!*v || *end) {
    std::cerr << "fake-services: " << flag << " needs a number\n";
    std::exit(2);
  }
  return static_cast<int>(n);
}

}  // namespace

int main(int argc, char** argv) {
  FakeServicesOptions o;
  o.game_standin_jar = VDH_GAME_STANDIN_JAR;
  o.mirror.assets = 40;
  o.mirror.asset_size = 16 * 1024;
  o.mirror.libraries = 12;
  o.mirror.mods = 3;
  // Negative means sessions never expire; -1 stays unless --expire-session-after-ms or the
  // expired-session scenario sets it.
  int expire_after = -1;
  auto& m = o.match;
  // Each of these flags writes its number straight into the option field it points at, so a new
  // timing flag needs only one entry here.
  std::map<std::string, int*> delays = {
      {"--offer-after-ms", &m.offer_after_ms}, {"--accept-window-ms", &m.accept_window_ms},
      {"--others-accept-ms", &m.others_accept_ms}, {"--vote-ms", &m.vote_ms},
      {"--host-after-ms", &m.host_after_ms}, {"--game-ms", &m.game_ms},
      {"--end-grace-ms", &m.end_grace_ms}, {"--lobby-countdown-ms", &m.lobby_countdown_ms},
      {"--rejoin-window-ms", &m.rejoin_window_ms}, {"--crash-after-ms", &m.crash_after_ms},
      {"--download-delay-ms", &o.download_delay_ms}, {"--expire-session-after-ms", &expire_after}};
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Takes the next argument as this flag's value and moves i past it; a flag at the very end
    // prints the usage and exits with 2.
    auto value = [&]() -> const char* {
      if (i + 1 >= argc) {
        std::cerr << "fake-services: " << a << " needs a value\n" << kUsage;
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--help" || a == "-h") {
      std::cout << kUsage;
      return 0;
    } else if (auto it = delays.find(a); it != delays.end()) {
      *it->second = to_int(argv[i], value());
    } else if (a == "--fast") {
      // Flags apply in order, so --fast followed by --vote-ms 500 keeps 500, while --vote-ms 500
      // followed by --fast ends with 1500.
      m.offer_after_ms = 800, m.others_accept_ms = 300, m.vote_ms = 1500, m.host_after_ms = 500;
      m.game_ms = 3000, m.end_grace_ms = 2500, m.lobby_countdown_ms = 1500;
      o.mirror.assets = 8, o.mirror.asset_size = 1024, o.mirror.libraries = 4, o.mirror.mods = 2;
    } else if (a == "--state-dir") {
      o.state_dir = value();
    } else if (a == "--scenario") {
      std::string s = value();
      // Each scenario sets one field, and later flags can still override it.
      if (s == "crash") m.crash_after_ms = 1500;
      else if (s == "expired-session") expire_after = 20000;
      else if (s == "update-offered") o.update_version = "0.2.0";
      else if (s == "update-required") o.min_launcher_version = "99.0.0";
      else if (s == "banned") m.punishment = "queue_ban";
      else if (s == "lose") m.win = false;
      else {
        std::cerr << "fake-services: unknown scenario " << s << "\n";
        return 2;
      }
    } else if (a == "--min-launcher-version") {
      o.min_launcher_version = value();
    } else if (a == "--update-version") {
      o.update_version = value();
    } else if (a == "--update-package") {
      o.update_package = value();
    } else if (a == "--hold-update") {
      o.hold_update = true;
    } else if (a == "--offer-update-later") {
      o.offer_update_later = true;
    } else if (a == "--tamper-update") {
      o.tamper_update = true;
    } else if (a == "--punishment") {
      m.punishment = value();
    } else if (a == "--assets") {
      o.mirror.assets = static_cast<std::size_t>(to_int("--assets", value()));
    } else if (a == "--libraries") {
      o.mirror.libraries = static_cast<std::size_t>(to_int("--libraries", value()));
    } else if (a == "--mods") {
      o.mirror.mods = static_cast<std::size_t>(to_int("--mods", value()));
    } else if (a == "--game-jar") {
      o.game_standin_jar = value();
    } else if (a == "--no-discord") {
      o.discord = false;
    } else if (a == "--game-window") {
      o.game_window = true;
    } else {
      std::cerr << "fake-services: unknown option " << a << "\n" << kUsage;
      return 2;
    }
  }
  // The state directory is required, since every file the services write goes there.
  if (o.state_dir.empty()) {
    std::cerr << kUsage;
    return 2;
  }

  // Signals are taken by sigwait below, never by a handler on a server thread.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  // Blocked before FakeServices starts any thread, so every thread inherits the mask and SIGINT or
  // SIGTERM stays pending until sigwait below collects it.
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  // With SIGPIPE ignored, writing to a peer that has gone returns an error instead of ending the
  // process.
  signal(SIGPIPE, SIG_IGN);

  vdh::fakes::FakeServices services(o);
  // std::endl flushes, so a parent reading stdout sees the ready line at once; by then the
  // constructor has written the endpoints file.
  std::cout << "fake-services ready " << services.base_url() << " " << services.endpoints_file().string() << std::endl;
  // The same base URL also goes to a ready file in the state directory, for readers that watch
  // files rather than stdout.
  std::ofstream(o.state_dir / "ready") << services.base_url() << "\n";

  std::thread([&services] {
    std::string line;
    while (std::getline(std::cin, line)) {
      // The command is the text up to the first space; anything after it must be JSON, else an
      // error line is printed and the command skipped. Without a space the arguments are an empty
      // object.
      auto sp = line.find(' ');
      std::string cmd = line.substr(0, sp);
      if (cmd.empty()) continue;
      Json args = Json::object();
      if (sp != std::string::npos) {
        // Parsing with exceptions off marks bad input as discarded instead of throwing.
        args = Json::parse(line.substr(sp + 1), nullptr, false);
        if (args.is_discarded()) {
          std::cout << R"({"error":"the arguments are not JSON"})" << std::endl;
          continue;
        }
      }
      Json answer;
      if (cmd == "state") {
        answer = services.service().state();
      } else if (cmd == "release-update") {
        services.updates().release();
        answer = {{"ok", true}};
      } else if (cmd == "offer-update") {
        answer = services.offer_update() ? Json{{"ok", true}} : Json{{"error", "no update to offer"}};
      } else {
        // Every other command, known or not, is left to the match service's control, whose answer
        // is printed as is.
        answer = services.service().control(cmd, args);
      }
      // Each command gets exactly one compact JSON line back; stdin reaching its end stops this
      // thread but not the program.
      std::cout << answer.dump() << std::endl;
    }
  }).detach();

  if (expire_after >= 0) {
    // Polls every 100 ms until the first sign-in leaves a session token, then waits the given
    // time; with the expired-session scenario that is 20000 ms after the first sign-in.
    std::thread([&services, expire_after] {
      while (services.auth().last_session_token().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      std::this_thread::sleep_for(std::chrono::milliseconds(expire_after));
      services.service().control("expire-session");
      std::cout << "fake-services: the session has expired" << std::endl;
    }).detach();
  }

  int sig = 0;
  // The main thread sleeps here until one of the blocked signals arrives.
  sigwait(&stop, &sig);
  std::cout << "fake-services: stopping" << std::endl;
  std::_Exit(0);  // detached threads still hold the services; nothing is left to flush
}
