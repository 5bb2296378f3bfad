// The self-update's install step on Windows (under Wine), below the download: an installer
// package is started from a private file with the update arguments, a failed start changes
// nothing, and a package named as the launcher replaces it.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/c_file.hpp"
#include "platform/private_file.hpp"
#include "platform/tree.hpp"
#include "win_support.hpp"
#include "platform/windows/win_text.hpp"
#include "update/self_install.hpp"

namespace fs = std::filesystem;
using namespace vdh;
using namespace std::chrono_literals;

namespace {

using wintest::self_exe;

// Built beside this suite.
fs::path stand_in_installer() { return self_exe().parent_path() / "vdh_stand_in_installer.exe"; }

// A missing file gives an empty string, which the polling loop reads as "no record yet".
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

struct TempDir : wintest::TempDir {
  TempDir() : wintest::TempDir("vdh-upd-") {}
};

// The private folders (vdh-<random>) in the temporary folder.
std::set<fs::path> private_folders() {
  std::set<fs::path> out;
  for (const auto& e : fs::directory_iterator(fs::temp_directory_path()))
    if (e.path().filename().wstring().starts_with(L"vdh-") && e.path().filename().wstring().size() == 16)
      out.insert(e.path());
  return out;
}

// Splits on newlines with no empty last piece: "a\nb\n" gives {"a", "b"}, and text without a final
// newline keeps its last part.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < text.size()) {
    auto nl = text.find('\n', at);
    out.push_back(text.substr(at, nl - at));
    at = nl == std::string::npos ? text.size() : nl + 1;
  }
  return out;
}

class UpdateInstaller : public ::testing::Test {
 protected:
  // Each test starts with a launcher file of known bytes and the variable that tells the recording
  // program where to write.
  UpdateInstaller() {
    write_file(launcher, "the running launcher");
    SetEnvironmentVariableW(L"VDH_STAND_IN_RECORD", record.c_str());
  }
  // The variable is cleared so that a later test or child does not inherit it.
  ~UpdateInstaller() override { SetEnvironmentVariableW(L"VDH_STAND_IN_RECORD", nullptr); }

  TempDir dir;
  fs::path launcher = dir.path / "vdh-launcher.exe";
  fs::path record = dir.path / "record.txt";
};

TEST_F(UpdateInstaller, AnInstallerIsStartedFromAFreshPrivateFileWithTheUpdateArguments) {
  const std::string package = read_file(stand_in_installer());
  ASSERT_GT(package.size(), 1000u) << "the stand-in is built beside the suite";
  auto before = private_folders();
  auto r = update::install_package("Vardenholt_0.1.28_x64-setup.exe", package, launcher);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(*r, update::Installed::InstallerStarted);

  std::string said;
  // Polls up to 600 times at 50 ms, about 30 seconds, until the record appears.
  for (int i = 0; i < 600 && said.empty(); ++i) {
    std::this_thread::sleep_for(50ms);
    said = read_file(record);
  }
  auto lines = lines_of(said);
  // The record holds the program's own path followed by the two update arguments.
  ASSERT_EQ(lines.size(), 3u) << said;
  EXPECT_EQ(lines[1], "/S");
  EXPECT_EQ(lines[2], "/UPDATE");
  const fs::path started(platform::win::widen(lines[0]));
  EXPECT_EQ(started.filename(), fs::path("vdh-launcher-update.exe"));
  auto after = private_folders();
  EXPECT_EQ(after.size(), before.size() + 1);
  EXPECT_FALSE(before.contains(started.parent_path())) << "a folder made for it";
  fs::path temp = fs::temp_directory_path();
  // temp_directory_path can end with a separator, which leaves has_filename false; the parent is
  // taken so that equivalent can stat it.
  if (!temp.has_filename()) temp = temp.parent_path();  // stat refuses a trailing separator
  EXPECT_TRUE(fs::equivalent(started.parent_path().parent_path(), temp));
  EXPECT_EQ(read_file(started), package) << "the verified bytes, whole";
  EXPECT_EQ(read_file(launcher), "the running launcher") << "the installer replaces it, not the launcher";

  // The stand-in may still be ending; its file is gone once it has.
  for (int i = 0; i < 200 && fs::exists(started); ++i) {
    std::this_thread::sleep_for(50ms);
    platform::remove_private_file(started);
  }
  // Removing the private file removes its folder too.
  EXPECT_FALSE(fs::exists(started.parent_path()));
}

TEST_F(UpdateInstaller, AFailedStartFailsWithItsTextAndLeavesEverythingAsItWas) {
  // A PE header with nothing behind it: taken for a program, refused by the loader.
  std::string header(0x80 + 24 + 16, '\0');
  header[0] = 'M';
  header[1] = 'Z';
  header[0x3c] = static_cast<char>(0x80);
  header.replace(0x80, 4, std::string("PE\0\0", 4));
  header[0x80 + 4] = static_cast<char>(0x64);
  header[0x80 + 5] = static_cast<char>(0x86);
  header[0x80 + 22] = 0x22;
  auto before = private_folders();
  auto r = update::install_package("Vardenholt_0.1.28_x64-setup.exe", header, launcher);
  ASSERT_FALSE(r);
  // The message starts with this prefix and must carry text after it, so the reason for the
  // failure is not lost.
  EXPECT_TRUE(r.error().text().starts_with("cannot start the update installer: ")) << r.error().text();
  EXPECT_GT(r.error().text().size(), std::string("cannot start the update installer: ").size());
  EXPECT_EQ(private_folders(), before) << "the written installer is removed again";
  EXPECT_EQ(read_file(launcher), "the running launcher");
  // Waits 200 ms so that a started process would have had time to write the record.
  std::this_thread::sleep_for(200ms);
  EXPECT_FALSE(fs::exists(record)) << "nothing ran";
}

TEST_F(UpdateInstaller, APackageNamedAsTheLauncherReplacesIt) {
  const std::string package = read_file(stand_in_installer());
  // The name matches the launcher's, case aside, so the package overwrites the launcher instead of
  // being started.
  auto r = update::install_package("VDH-Launcher.exe", package, launcher);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(*r, update::Installed::Replaced);
  EXPECT_EQ(read_file(launcher), package);
  std::this_thread::sleep_for(200ms);
  EXPECT_FALSE(fs::exists(record)) << "nothing was started";
}

TEST_F(UpdateInstaller, TheWindowsInstallerPackageGoesToTheSystemsMsiexec) {
  // Only the command is built; nothing is started and the package file need not exist.
  auto msi = update::installer_command(update::PackageKind::InstallerPackage, dir.path / "vdh-launcher-update.msi");
  ASSERT_TRUE(msi) << msi.error().text();
  EXPECT_TRUE(fs::is_regular_file(msi->program)) << platform::utf8_path(msi->program);
  wchar_t system[MAX_PATH];
  // n is the length copied, so the folder is built from exactly those characters.
  UINT n = GetSystemDirectoryW(system, MAX_PATH);
  EXPECT_TRUE(fs::equivalent(msi->program.parent_path(), fs::path(std::wstring(system, n))));
}

}  // namespace
