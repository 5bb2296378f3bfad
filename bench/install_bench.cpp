// Installation benchmark: a mirror of realistic size on loopback TLS, and side by side
//   1. a fresh installation against curl --parallel --parallel-max 16 over the same URLs,
//   2. a repair run over the complete installation against sha1sum over the same files,
//   3. the quick path right after a full run,
//   4. the peak resident memory of the installing process.
// Every installation runs in a child process (this program with --child) so that its memory
// and time are its own; the mirror stays in this process.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "context/launcher.hpp"
#include "fakes/fake_app_handle.hpp"
#include "fakes/https_server.hpp"
#include "fakes/mirror.hpp"
#include "fakes/test_support.hpp"
#include "install/install.hpp"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// Peak resident set of this process alone (children not included), in KiB.
long peak_rss_kb() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.starts_with("VmHWM:")) return std::strtol(line.c_str() + 6, nullptr, 10);
  return -1;
}

// Notes when each stage's first and last "progress" event went out.
class TimedAppHandle : public vdh::fakes::FakeAppHandle {
 public:
  using FakeAppHandle::FakeAppHandle;
  vdh::Result<void> emit(std::string_view event, const vdh::Json& payload) override {
    if (event == "progress") {
      std::string stage = payload.value("stage", "");
      auto now = Clock::now();
      if (stages.empty() || stages.back().name != stage) stages.push_back({stage, now, now});
      stages.back().last = now;
    }
    return FakeAppHandle::emit(event, payload);
  }
  struct Stage {
    std::string name;
    Clock::time_point first, last;
  };
  std::vector<Stage> stages;
};

// --child install|repair <base url> <data dir>
int child_main(int argc, char** argv) {
  if (argc != 5) return 2;
  std::string mode = argv[2];
  TimedAppHandle app{fs::path(argv[4])};
  auto launcher = vdh::fakes::make_launcher(vdh::fakes::settings_for(argv[3]));
  auto t0 = Clock::now();
  auto full = vdh::install::run_install(app, *launcher, false);
  double full_ms = ms_since(t0);
  // Where the time went: from the start to each stage's first event, and that stage's span.
  std::string breakdown;
  for (const auto& st : app.stages) {
    auto at = std::chrono::duration<double, std::milli>(st.first - t0).count();
    auto span = std::chrono::duration<double, std::milli>(st.last - st.first).count();
    breakdown += fmt::format(" {}@{:.0f}+{:.0f}", st.name, at, span);
  }
  std::fprintf(stderr, "  %s stages (start@ms+span):%s\n", mode.c_str(), breakdown.c_str());
  if (!full) {
    std::printf("ERROR %s\n", full.error().text().c_str());
    return 1;
  }
  double quick_ms = -1;
  std::size_t quick_events = 0;
  if (mode == "repair") {
    std::size_t before = app.events().size();
    auto t1 = Clock::now();
    auto quick = vdh::install::run_install(app, *launcher, true);
    quick_ms = ms_since(t1);
    if (!quick) {
      std::printf("ERROR quick path: %s\n", quick.error().text().c_str());
      return 1;
    }
    quick_events = app.events().size() - before;
  }
  std::printf("RESULT ms=%.3f quick_ms=%.3f quick_events=%zu hwm_kb=%ld events=%zu\n", full_ms, quick_ms, quick_events,
              peak_rss_kb(), app.events().size());
  return 0;
}

struct Run {
  double wall_ms = 0;
  int exit_code = -1;
  std::string out;
};

// Runs a program (no shell), its standard output captured or dropped, standard error shown.
Run run(const std::vector<std::string>& args, bool capture) {
  int fds[2];
  if (capture && pipe(fds) != 0) throw std::runtime_error("pipe failed");
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  auto t0 = Clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    if (capture) {
      dup2(fds[1], 1);
      close(fds[0]);
      close(fds[1]);
    } else {
      FILE* null = std::fopen("/dev/null", "w");
      if (null) dup2(fileno(null), 1);
    }
    execvp(argv[0], argv.data());
    _exit(127);
  }
  Run r;
  if (capture) {
    close(fds[1]);
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) r.out.append(buf, static_cast<std::size_t>(n));
    close(fds[0]);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  r.wall_ms = ms_since(t0);
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

std::map<std::string, std::string> result_fields(const std::string& out) {
  std::map<std::string, std::string> fields;
  auto pos = out.find("RESULT ");
  if (pos == std::string::npos) return fields;
  std::istringstream in(out.substr(pos + 7));
  std::string kv;
  while (in >> kv)
    if (auto eq = kv.find('='); eq != std::string::npos) fields[kv.substr(0, eq)] = kv.substr(eq + 1);
  return fields;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Files the installation checks by digest: assets, libraries, version jars, mods.
std::vector<std::string> checked_files(const fs::path& game) {
  std::vector<std::string> out;
  for (const char* sub : {"assets/objects", "libraries", "versions", "mods"}) {
    std::error_code ec;
    for (fs::recursive_directory_iterator it(game / sub, ec), end; !ec && it != end; it.increment(ec)) {
      if (!it->is_regular_file()) continue;
      auto ext = it->path().extension();
      if (std::string_view(sub) == "versions" && ext != ".jar") continue;
      out.push_back(it->path().string());
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::uint64_t bytes_of(const std::vector<std::string>& files) {
  std::uint64_t n = 0;
  for (const auto& f : files) n += fs::file_size(f);
  return n;
}

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "bench install: %s\n", what.c_str());
  std::exit(1);
}

struct Args {
  int rounds = 3;
  std::size_t assets = 4000;
  std::size_t libraries = 100;
  double client_mb = 25;
  fs::path index = fs::path(VDH_FIXTURES_DIR) / "asset-index-5.json";
};

Args parse(int argc, char** argv) {
  Args a;
  for (int i = 1; i < argc; ++i) {
    std::string k = argv[i];
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) die("missing value for " + k);
      return argv[++i];
    };
    if (k == "--rounds") {
      a.rounds = std::max(1, std::stoi(next()));
    } else if (k == "--assets") {
      a.assets = std::stoul(next());
    } else if (k == "--libraries") {
      a.libraries = std::stoul(next());
    } else if (k == "--client-mb") {
      a.client_mb = std::stod(next());
    } else if (k == "--index") {
      a.index = next();
    } else {
      die("usage: vdh_install_bench [--rounds N] [--assets N] [--libraries N] [--client-mb MB] [--index FILE]");
    }
  }
  return a;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string_view(argv[1]) == "--child") return child_main(argc, argv);
  Args args = parse(argc, argv);
  const std::string self = fs::canonical("/proc/self/exe").string();

  // Asset sizes of the real index, topped up to the wanted count by drawing from the same
  // sizes, so that the distribution stays the real one.
  std::vector<std::uint64_t> real = vdh::fakes::asset_sizes_from_index(args.index);
  if (real.empty()) die("no asset sizes in " + args.index.string());
  std::vector<std::uint64_t> sizes(real.begin(), real.begin() + std::min(real.size(), args.assets));
  std::mt19937_64 rng(5);
  while (sizes.size() < args.assets) sizes.push_back(real[rng() % real.size()]);

  vdh::fakes::MirrorOptions mo;
  mo.asset_sizes = sizes;
  // Library sizes of a real version file (1.21.1: 97 artifacts, 75 MB) and Forge profile
  // (29 libraries, 5.6 MB); five vanilla entries are the natives jars.
  mo.libraries = args.libraries > 5 ? args.libraries - 5 : 0;
  mo.library_size = 774'461;
  mo.client_jar_size = static_cast<std::uint64_t>(args.client_mb * 1024 * 1024);
  mo.forge_libraries = 27;
  mo.forge_library_size = 192'088;
  mo.forge_local_libraries = 2;
  mo.mods = 4;
  mo.mod_size = 1 << 20;
  mo.seed = 5;

  vdh::fakes::TempDir work("vdh-bench-install");
  std::printf("generating the mirror ...\n");
  std::fflush(stdout);
  auto tm = Clock::now();
  vdh::fakes::HttpsServer server;
  vdh::fakes::Mirror mirror(server, mo);
  std::uint64_t asset_bytes = 0;
  for (auto s : sizes) asset_bytes += s;
  std::printf("mirror: %zu asset objects (%.1f MB), %zu libraries (%.1f MB), client jar %.1f MB, %zu Forge libraries, "
              "%zu mods; ready in %.0f ms on %s\n",
              sizes.size(), asset_bytes / 1e6, mirror.libraries().size(),
              mo.libraries * mo.library_size / 1e6, mo.client_jar_size / 1e6, mirror.forge_libraries().size(),
              mirror.mods().size(), ms_since(tm), server.base_url().c_str());
  std::fflush(stdout);
  const std::string ca = vdh::fakes::TestCa::get().ca_file.string();

  std::vector<double> install_ms, curl_ms, repair_ms, sha_ms, quick_ms, peak_mb;
  std::size_t url_count = 0, file_count = 0;
  std::uint64_t file_bytes = 0;
  std::vector<std::string> urls;  // what a fresh installation fetches, in its order
  auto fresh_install = [&](const fs::path& data) {
    fs::create_directories(data);
    server.clear_log();
    ::sync();  // the previous run's writeback must not fall into this one
    Run inst = run({self, "--child", "install", server.base_url(), data.string()}, true);
    auto fields = result_fields(inst.out);
    if (inst.exit_code != 0 || fields.empty()) die("fresh install failed: " + inst.out);
    install_ms.push_back(inst.wall_ms);
    peak_mb.push_back(std::stod(fields["hwm_kb"]) / 1024.0);
    if (urls.empty())
      for (const auto& r : server.requests())
        if (r.method == "GET") urls.push_back(server.base_url() + r.target);
  };
  auto curl_fetch = [&](const fs::path& cdir) {
    fs::create_directories(cdir);
    fs::path config = cdir.string() + ".conf";
    {
      std::ofstream cf(config);
      for (std::size_t i = 0; i < urls.size(); ++i)
        cf << "url = \"" << urls[i] << "\"\noutput = \"" << (cdir / std::to_string(i)).string() << "\"\n";
    }
    ::sync();
    Run curl = run({"curl", "--parallel", "--parallel-max", "16", "--silent", "--no-progress-meter", "--show-error",
                    "--fail", "--cacert", ca, "--config", config.string()},
                   false);
    if (curl.exit_code != 0) die(fmt::format("curl failed with {}", curl.exit_code));
    curl_ms.push_back(curl.wall_ms);
  };
  auto repair = [&](const fs::path& data) {
    Run rep = run({self, "--child", "repair", server.base_url(), data.string()}, true);
    auto rf = result_fields(rep.out);
    if (rep.exit_code != 0 || rf.empty()) die("repair failed: " + rep.out);
    if (rf["quick_events"] != "0") die("the quick path sent progress events");
    quick_ms.push_back(std::stod(rf["quick_ms"]));
    repair_ms.push_back(rep.wall_ms - quick_ms.back());  // the quick run follows in the same process
  };
  auto sha1sum = [&](const fs::path& data) {
    std::vector<std::string> files = checked_files(data / "game");
    file_count = files.size();
    file_bytes = bytes_of(files);
    std::vector<std::string> sha_args{"sha1sum", "--"};
    sha_args.insert(sha_args.end(), files.begin(), files.end());
    Run sha = run(sha_args, false);
    if (sha.exit_code != 0) die("sha1sum failed");
    sha_ms.push_back(sha.wall_ms);
  };

  for (int round = 1; round <= args.rounds; ++round) {
    fs::path data = work / fmt::format("install-{}", round);
    fs::path cdir = work / fmt::format("curl-{}", round);
    // The first round learns the URLs from the installation; later rounds take turns at
    // going first, so that neither side always meets a warmer or busier machine.
    bool install_first = round == 1 || round % 2 == 1;
    if (install_first) {
      fresh_install(data);
      curl_fetch(cdir);
      repair(data);
      sha1sum(data);
    } else {
      curl_fetch(cdir);
      fresh_install(data);
      sha1sum(data);
      repair(data);
    }
    url_count = urls.size();
    std::printf("round %d: install %.0f ms, curl %.0f ms, repair %.0f ms, sha1sum %.0f ms, quick %.2f ms, peak %.1f MB\n",
                round, install_ms.back(), curl_ms.back(), repair_ms.back(), sha_ms.back(), quick_ms.back(),
                peak_mb.back());
    std::fflush(stdout);
    std::error_code ec;
    fs::remove_all(data, ec);
    fs::remove_all(cdir, ec);
  }

  double r1 = median(install_ms) / median(curl_ms);
  double r2 = median(repair_ms) / median(sha_ms);
  double q = median(quick_ms);
  double m = *std::max_element(peak_mb.begin(), peak_mb.end());
  std::printf("medians of %d rounds over %zu URLs and %zu checked files (%.1f MB):\n", args.rounds, url_count, file_count,
              file_bytes / 1e6);
  std::printf("  fresh install   %8.0f ms   curl --parallel --parallel-max 16  %8.0f ms   ratio %.2f (target <= 1.10)\n",
              median(install_ms), median(curl_ms), r1);
  std::printf("  repair          %8.0f ms   sha1sum                            %8.0f ms   ratio %.2f (target <= 1.00)\n",
              median(repair_ms), median(sha_ms), r2);
  std::printf("  quick path      %8.2f ms   (target < 50)\n", q);
  std::printf("  peak memory     %8.1f MB   (largest of the fresh installs; target < 100)\n", m);
  std::printf("install/curl=%.2f repair/sha1sum=%.2f quick_ms=%.1f peak_mb=%.1f\n", r1, r2, q, m);
  return 0;
}
