#pragma once
// Small helpers shared by the test suites.
#include <filesystem>
#include <memory>
#include <string>

#include "context/launcher.hpp"
#include "context/settings.hpp"

namespace vdh::fakes {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  explicit TempDir(const std::string& prefix = "vdh-test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Settings whose every base address is `base` and that trust the test CA.
Settings settings_for(const std::string& base);

// A Launcher with a real HTTP client that trusts the test CA.
std::unique_ptr<Launcher> make_launcher(Settings settings);

void write_file(const std::filesystem::path& file, const std::string& content);
std::string read_file(const std::filesystem::path& file);

}  // namespace vdh::fakes
