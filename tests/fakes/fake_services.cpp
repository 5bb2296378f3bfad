#include "fakes/fake_services.hpp"

#include <zlib.h>

#include <fstream>
#include <thread>

#include <fmt/format.h>

#include "fakes/test_support.hpp"

namespace vdh::fakes {

namespace fs = std::filesystem;

namespace {

// Appends v most significant byte first, the byte order PNG uses: 0x01020304 becomes 01 02 03 04.
void put_u32(std::string& out, std::uint32_t v) {
  for (int i = 3; i >= 0; --i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// The length counts only the data, while the CRC covers the four type letters and the data
// together, so an empty IEND still gets a CRC over its type.
void png_chunk(std::string& out, const char* type, const std::string& data) {
  put_u32(out, static_cast<std::uint32_t>(data.size()));
  std::string body = std::string(type, 4) + data;
  out += body;
  put_u32(out, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty string rather
// than an error.
std::string read_bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// True for every path outside the listed prefixes, so "/maven/x.jar" waits while "/api/x" and
// "/control/update" answer at once.
bool delayed_path(const std::string& path) {
  for (const char* p : {"/api/", "/control/", "/avatar/", "/oauth20", "/launcher/", "/minecraft/", "/session/", "/user/",
                        "/xsts/", "/authentication/", "/v3/"})
    if (path.starts_with(p)) return false;
  return true;
}

}  // namespace

std::string avatar_png(const std::string& seed, int size) {
  // Sizes outside 1 to 256 are pulled in, so a request for 0 gets a 1 by 1 picture and one for
  // 1000 gets 256 by 256.
  size = std::clamp(size, 1, 256);
  // Mixes each seed byte into h by XOR and a multiply, so one seed always gives the same colour;
  // each channel takes a different byte of h and lands in 70..219 for red and 60..209 for green
  // and blue.
  std::uint32_t h = 2166136261u;
  for (unsigned char c : seed) h = (h ^ c) * 16777619u;
  unsigned char rgb[3] = {static_cast<unsigned char>(70 + h % 150), static_cast<unsigned char>(60 + (h >> 8) % 150),
                          static_cast<unsigned char>(60 + (h >> 16) % 150)};
  std::string raw;
  // Each scanline is a filter byte followed by three bytes per pixel, so raw holds size * (1 + 3 *
  // size) bytes, 200 for size 8.
  for (int y = 0; y < size; ++y) {
    raw.push_back(0);  // no filter
    for (int x = 0; x < size; ++x) {
      // A lighter face in the middle, like a head seen from the front.
      bool face = x >= size / 4 && x < size - size / 4 && y >= size / 3;
      // Face pixels brighten each channel by 60, capped at 255; for size 8 the face covers columns
      // 2 to 5 of rows 2 to 7.
      for (unsigned char c : rgb) raw.push_back(static_cast<char>(face ? std::min(255, c + 60) : c));
    }
  }
  uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(packed_size, '\0');
  compress(reinterpret_cast<Bytef*>(packed.data()), &packed_size, reinterpret_cast<const Bytef*>(raw.data()),
           static_cast<uLong>(raw.size()));
  packed.resize(packed_size);
  std::string png = "\x89PNG\r\n\x1a\n";
  std::string ihdr;
  put_u32(ihdr, static_cast<std::uint32_t>(size));
  put_u32(ihdr, static_cast<std::uint32_t>(size));
  ihdr += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB
  png_chunk(png, "IHDR", ihdr);
  png_chunk(png, "IDAT", packed);
  png_chunk(png, "IEND", "");
  return png;
}

FakeServices::FakeServices(FakeServicesOptions options) : options_(std::move(options)) {
  fs::create_directories(options_.state_dir);
  auto& s = server_.server();
  // The launcher keeps its connections for later requests; a server that drops them after the
  // library's 5 idle seconds races the next request on them (a real service keeps them longer).
  s.set_keep_alive_timeout(300);
  s.set_keep_alive_max_count(100000);

  int delay = options_.download_delay_ms;
  if (delay > 0) {
    // Runs before routing on the request's own thread, so a delayed GET holds that thread for the
    // whole delay; returning Unhandled lets the normal routes answer afterwards.
    s.set_pre_routing_handler([delay](const httplib::Request& req, httplib::Response&) {
      if (req.method == "GET" && delayed_path(req.path)) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
      return httplib::Server::HandlerResponse::Unhandled;
    });
  }

  // Ahead of the service's own control routes, which would take these names too.
  s.Get("/control/update", [this](const httplib::Request&, httplib::Response& res) {
    res.set_content(to_compact(Json{{"waiting", updates_->waiting()},
                                    {"packageRequests", updates_->package_requests()}}),
                    "application/json");
  });
  s.Post("/control/release-update", [this](const httplib::Request&, httplib::Response& res) {
    updates_->release();
    res.set_content(R"({"ok":true})", "application/json");
  });
  s.Post("/control/offer-update", [this](const httplib::Request&, httplib::Response& res) {
    res.status = offer_update() ? 200 : 400;
    res.set_content(res.status == 200 ? R"({"ok":true})" : R"({"error":"no update to offer"})", "application/json");
  });

  // First match wins: the service, then the sign-in parties, then the mirror's catch-all.
  service_ = std::make_unique<MatchService>(server_, options_.match);
  s.Get("/avatar/([^/]+)/([0-9]+)", [](const httplib::Request& req, httplib::Response& res) {
    res.set_header("Cache-Control", "max-age=3600");
    res.set_content(avatar_png(req.matches[1].str(), std::atoi(req.matches[2].str().c_str())), "image/png");
  });
  // What the launcher told Discord: every frame the stand-in received, in order.
  s.Get("/control/discord", [this](const httplib::Request&, httplib::Response& res) {
    Json frames = Json::array();
    if (discord_)
      for (const auto& f : discord_->frames())
        frames.push_back({{"connection", f.connection}, {"opcode", f.opcode}, {"body", f.json()}});
    res.set_content(to_compact(frames), "application/json");
  });
  auth_ = std::make_unique<AuthStandIns>(server_);
  updates_ = std::make_unique<UpdateServer>(server_);
  mirror_ = std::make_unique<Mirror>(server_, options_.mirror);

  service_->set_session_check([this](const std::string& token) { return auth_->session_valid(token); });
  std::string min_version = options_.min_launcher_version;
  // min_version is copied into the callback; each call takes a fresh version record from the
  // mirror and overwrites its minLauncherVersion with the configured value.
  service_->set_version_source([this, min_version] {
    Json record = mirror_->version_record();
    record["minLauncherVersion"] = min_version;
    return record;
  });

  // The version file asks for the server to join and the window size, as the real one does.
  Json vanilla = mirror_->vanilla();
  auto& game_args = vanilla["arguments"]["game"];
  game_args.push_back({{"rules", Json::array({{{"action", "allow"}, {"features", {{"is_quick_play_multiplayer", true}}}}})},
                       {"value", Json::array({"--quickPlayMultiplayer", "${quickPlayMultiplayer}"})}});
  game_args.push_back({{"rules", Json::array({{{"action", "allow"}, {"features", {{"has_custom_resolution", true}}}}})},
                       {"value", Json::array({"--width", "${resolution_width}", "--height", "${resolution_height}"})}});
  mirror_->set_vanilla(vanilla);

  if (!options_.game_standin_jar.empty()) {
    // The Forge profile's game is the stand-in, served as its first library.
    const std::string path = "vdh/test/game-standin/1/game-standin-1.jar";
    mirror_->put("/maven/" + path, read_bytes(options_.game_standin_jar));
    Json profile = mirror_->forge_profile();
    profile["mainClass"] = "GameStandIn";
    profile["arguments"]["jvm"].push_back("-Dstandin.connect=true");
    if (options_.game_window) profile["arguments"]["jvm"].push_back("-Dstandin.window=true");
    profile["libraries"].insert(profile["libraries"].begin(),
                                Json{{"name", "vdh.test:game-standin:1"},
                                     {"downloads", {{"artifact", {{"path", path}, {"url", mirror_->url("/maven/" + path)}, {"sha1", ""}}}}}});
    mirror_->set_forge_profile(profile);
  }

  // The key file lives in the state directory; endpoints() reads key_, so the key must exist
  // before the endpoints file is written at the end.
  key_ = std::make_unique<MinisignKey>(options_.state_dir / "update-key");
  if (!options_.update_version.empty()) {
    std::string package = options_.update_package.empty() ? std::string("not a launcher") : read_bytes(options_.update_package);
    // The signature is made over the untampered package, so flipping the low bit of its last byte
    // below, or replacing an empty one with "tampered", makes the served bytes differ from the
    // signed ones.
    std::string sig = base64_encode(
        key_->sign(package, "timestamp:1714564800\tfile:vdh-launcher\tversion:" + options_.update_version));
    if (options_.tamper_update) {
      if (package.empty()) package = "tampered";
      else package.back() ^= 1;
    }
    UpdateRelease release{.version = options_.update_version, .package = package, .signature = sig};
    // With offer_update_later the release waits in later_ until offer_update(); otherwise it is
    // published at once.
    if (options_.offer_update_later) later_ = std::move(release);
    else updates_->publish(std::move(release));
  }
  if (options_.hold_update) updates_->hold();

  if (options_.discord) {
    fs::create_directories(discord_folder());
    discord_ = std::make_unique<FakeDiscord>(discord_folder());
  }

  std::ofstream out(endpoints_file(), std::ios::binary | std::ios::trunc);
  out << endpoints().dump(2) << '\n';
}

bool FakeServices::offer_update() {
  // The lock keeps the HTTP route and the stdin command from publishing one release twice: the
  // second caller finds later_ empty and gets false.
  std::lock_guard lock(later_m_);
  if (!later_) return false;
  updates_->publish(std::move(*later_));
  later_.reset();
  return true;
}

FakeServices::~FakeServices() {
  updates_->release();  // a held download would keep the server from stopping
  discord_.reset();
  server_.stop();
}

Json FakeServices::endpoints() const {
  const std::string base = server_.base_url();
  Json j = Json::object();
  for (const char* key : {"service_base", "microsoft_account_base", "xbox_user_auth_base", "xsts_base",
                          "minecraft_services_base", "session_server_base", "version_manifest_base", "asset_object_base",
                          "adoptium_api_base", "forge_maven_base", "avatar_service"})
    j[key] = base;
  j["updater_pubkey"] = key_->public_key_setting();
  j["extra_ca_file"] = TestCa::get().ca_file.string();
  return j;
}

}  // namespace vdh::fakes
