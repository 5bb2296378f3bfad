#pragma once
// Every outside party of the launcher at once, on one loopback HTTPS server with the test CA:
// the maker's service (page paths and matchmaking run, sign-in, version record, mods, update
// manifest and package), Microsoft, Xbox Live, XSTS, Minecraft services, the session server,
// the installation mirror (with the game stand-in as the Forge profile's game), the avatar
// service, and a Discord IPC stand-in. Writes the endpoints file that VDH_ENDPOINTS reads.
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "fakes/auth_stand_ins.hpp"
#include "fakes/fake_discord.hpp"
#include "fakes/https_server.hpp"
#include "fakes/match_service.hpp"
#include "fakes/mirror.hpp"
#include "fakes/update_server.hpp"
#include "fakes/update_signing.hpp"

namespace vdh::fakes {

struct FakeServicesOptions {
  std::filesystem::path state_dir;  // endpoints.json, the Discord endpoint folder, the update key
  MatchOptions match;
  MirrorOptions mirror;
  std::string min_launcher_version = "0.1.0";  // above the running version: an update is required
  std::string update_version;                  // not empty: an update to this version is offered
  std::filesystem::path update_package;        // its package (the new launcher executable)
  std::filesystem::path game_standin_jar;      // empty: the installed game is the mirror's plain jar
  int download_delay_ms = 0;                   // each mirror file waits this long (to watch progress)
  bool hold_update = false;                    // the package's last piece waits for release-update
  bool offer_update_later = false;             // the update is offered only on offer-update
  bool tamper_update = false;                  // the package served is not the one signed
  bool discord = true;
  bool game_window = false;                    // the game stand-in shows a window for its match (the demo)
};

class FakeServices {
 public:
  explicit FakeServices(FakeServicesOptions options);
  ~FakeServices();
  FakeServices(const FakeServices&) = delete;
  FakeServices& operator=(const FakeServices&) = delete;

  std::string base_url() const { return server_.base_url(); }
  // The overrides as written to endpoints_file().
  Json endpoints() const;
  std::filesystem::path endpoints_file() const { return options_.state_dir / "endpoints.json"; }
  std::filesystem::path discord_folder() const { return options_.state_dir / "discord"; }

  HttpsServer& server() { return server_; }
  MatchService& service() { return *service_; }
  AuthStandIns& auth() { return *auth_; }
  Mirror& mirror() { return *mirror_; }
  UpdateServer& updates() { return *updates_; }
  FakeDiscord* discord() { return discord_.get(); }
  // Publishes the update kept back by offer_update_later; false when there is none (any more).
  bool offer_update();

 private:
  FakeServicesOptions options_;
  HttpsServer server_;
  std::unique_ptr<MatchService> service_;
  std::unique_ptr<AuthStandIns> auth_;
  std::unique_ptr<UpdateServer> updates_;
  std::unique_ptr<MinisignKey> key_;
  std::mutex later_m_;
  std::optional<UpdateRelease> later_;  // published by offer_update()
  std::unique_ptr<Mirror> mirror_;
  std::unique_ptr<FakeDiscord> discord_;
};

// A small PNG picture of one colour picked from `seed`: the avatar service's heads.
std::string avatar_png(const std::string& seed, int size);

}  // namespace vdh::fakes
