/*
 * Test helpers: a temporary folder that deletes itself with everything in it, Settings that send
 * every service base address to one test server and trust the test CA, a Launcher built on a real
 * network client, and whole-file reads and writes. make_launcher takes any Settings, such as the
 * ones settings_for returns.
 */
#include "fakes/test_support.hpp"

#include <fmt/format.h>

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "fakes/https_server.hpp"

namespace vdh::fakes {

TempDir::TempDir(const std::string& prefix) {
  // create_directory fails on a name that exists, so a fresh random name is ours alone.
  std::random_device rd;
  const auto base = std::filesystem::temp_directory_path();
  // Tries up to 100 names, each the prefix plus eight hex digits from the random device. An
  // existing name returns false with no error and leads to another try. Any other error throws at
  // once.
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto dir = base / fmt::format("{}-{:08x}", prefix, rd());
    std::error_code ec;
    if (std::filesystem::create_directory(dir, ec)) {
      // Owner-only access. A failure to set it is ignored.
      std::filesystem::permissions(dir, std::filesystem::perms::owner_all, ec);
      path_ = dir;
      return;
    }
    if (ec) throw std::runtime_error("cannot create a temporary folder: " + ec.message());
  }
  throw std::runtime_error("no free temporary folder name");
}

TempDir::~TempDir() {
  std::error_code ec;
  // Read-only leftovers must not stop the clean-up.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

Settings settings_for(const std::string& base) {
  Settings s = Settings::defaults();
  s.service_base = base;
  s.microsoft_account_base = base;
  s.xbox_user_auth_base = base;
  s.xsts_base = base;
  s.minecraft_services_base = base;
  s.session_server_base = base;
  s.version_manifest_base = base;
  s.asset_object_base = base;
  s.adoptium_api_base = base;
  s.forge_maven_base = base;
  s.avatar_service = base;
  // The client that make_launcher builds trusts this CA file.
  s.extra_ca_file = TestCa::get().ca_file.string();
  return s;
}

std::unique_ptr<Launcher> make_launcher(Settings settings) {
  // The Settings are shared as const with the Launcher. A client that cannot be created throws
  // with its error text.
  auto shared = std::make_shared<const Settings>(std::move(settings));
  auto client = net::Client::create({std::string(net::kUserAgent), shared->extra_ca_file});
  if (!client) throw std::runtime_error(client.error().text());
  return std::make_unique<Launcher>(shared, *client);
}

void write_file(const std::filesystem::path& file, const std::string& content) {
  // Creates any missing parent folders first. trunc replaces earlier content.
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << content;
}

std::string read_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream buf;
  buf << in.rdbuf();
  return buf.str();
}

}  // namespace vdh::fakes
