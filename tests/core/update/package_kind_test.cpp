// What a Windows update package is taken for, and how an installer is started. Pure: the
// Linux and the Windows (Wine) update suites both run it.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "update/self_install.hpp"
#include "update/updater.hpp"

namespace fs = std::filesystem;

namespace vdh::update {
namespace {

// The smallest header that reads as a PE image with these file-header characteristics.
std::string pe_image(std::uint16_t characteristics, std::size_t pe_offset = 0x80) {
  // Bytes 0-1 are MZ, bytes 0x3c-0x3d hold pe_offset low byte first, the four-byte PE signature
  // sits at pe_offset, and the characteristics word sits at pe_offset + 22. With the default 0x80
  // the buffer is 168 bytes. Cutting it to 0x90 = 144 keeps the signature but drops the
  // characteristics at 150-151.
  std::string b(pe_offset + 24 + 16, '\0');
  b[0] = 'M';
  b[1] = 'Z';
  b[0x3c] = static_cast<char>(pe_offset & 0xff);
  b[0x3d] = static_cast<char>(pe_offset >> 8);
  b.replace(pe_offset, 4, std::string("PE\0\0", 4));
  b[pe_offset + 22] = static_cast<char>(characteristics & 0xff);
  b[pe_offset + 23] = static_cast<char>(characteristics >> 8);
  return b;
}

const std::string kProgram = pe_image(0x0022);  // executable image, large-address aware
// Differs from kProgram only in the 0x2000 bit, and the table expects it to be refused as not a
// Windows program.
const std::string kDll = pe_image(0x2022);
// Eight signature bytes padded with zeros to 512 bytes. The table uses them as the content of an
// installer package.
const std::string kMsi = std::string("\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1", 8) + std::string(504, '\0');

// The name picks the kind. The launcher's own file name, in any letter case, means Executable; any
// other .exe means Installer; .msi means InstallerPackage. The bytes must then match that kind,
// and any other extension is refused.
TEST(WindowsPackageKind, ByPublishedNameCheckedAgainstTheBytes) {
  // Only this path's file name matters. vdh-launcher.exe.exe is not that name, so it counts as an
  // installer.
  const fs::path launcher = fs::path("apps") / "Vardenholt" / "vdh-launcher.exe";
  struct Case {
    const char* name;
    std::string bytes;
    std::optional<PackageKind> kind;  // nullopt: refused
    const char* error = "";
  };
  const Case cases[] = {
      {"vdh-launcher.exe", kProgram, PackageKind::Executable},
      {"VDH-Launcher.EXE", kProgram, PackageKind::Executable},
      {"Vardenholt_0.1.28_x64-setup.exe", kProgram, PackageKind::Installer},
      {"vdh-launcher.exe.exe", kProgram, PackageKind::Installer},
      {"Vardenholt_0.1.28_x64_en-US.msi", kMsi, PackageKind::InstallerPackage},
      {"Vardenholt.MSI", kMsi, PackageKind::InstallerPackage},
      {"Vardenholt-setup.exe", kMsi, std::nullopt, "the update package Vardenholt-setup.exe is not a Windows program"},
      {"Vardenholt-setup.exe", kDll, std::nullopt, "the update package Vardenholt-setup.exe is not a Windows program"},
      // The DOS header points past the end.
      {"Vardenholt-setup.exe", kProgram.substr(0, 0x90), std::nullopt,
       "the update package Vardenholt-setup.exe is not a Windows program"},
      {"Vardenholt-setup.exe", "MZ", std::nullopt, "the update package Vardenholt-setup.exe is not a Windows program"},
      {"Vardenholt.msi", kProgram, std::nullopt, "the update package Vardenholt.msi is not a Windows Installer package"},
      {"Vardenholt-setup.zip", kProgram, std::nullopt,
       "the update package Vardenholt-setup.zip is neither a Windows program nor a Windows Installer package"},
      {"", kProgram, std::nullopt, "the update package  is neither a Windows program nor a Windows Installer package"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto kind = windows_package_kind(c.name, c.bytes, launcher);
    if (c.kind) {
      ASSERT_TRUE(kind) << kind.error().text();
      EXPECT_EQ(*kind, *c.kind);
    } else {
      ASSERT_FALSE(kind);
      EXPECT_EQ(kind.error().text(), c.error);
    }
  }
}

// The name is the last segment of the address path, percent-decoded, with query and fragment
// ignored. An encoded slash splits like a real one. A trailing slash, no path, an encoded NUL or
// text that is no address all give an empty name.
TEST(WindowsPackageKind, TheNameIsTheAddressPathsLastSegment) {
  struct Case {
    const char* url;
    const char* name;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"https://cdn.example/releases/0.1.28/Vardenholt_0.1.28_x64-setup.exe", "Vardenholt_0.1.28_x64-setup.exe"},
           {"https://cdn.example/r/vdh-launcher.exe?token=a/b.msi#x.msi", "vdh-launcher.exe"},
           {"https://cdn.example/r/Vardenholt%20Setup%201.exe", "Vardenholt Setup 1.exe"},
           {"https://cdn.example/r/a%2Fsetup.exe", "setup.exe"},
           {"https://cdn.example/r/setup.exe/", ""},
           {"https://cdn.example", ""},
           {"https://cdn.example/r/setup%00.exe", ""},
           {"not an address", ""},
       }) {
    EXPECT_EQ(package_file_name(c.url), c.name) << c.url;
  }
}

// An .exe installer runs itself with /S /UPDATE. An .msi runs through msiexec.exe at an absolute
// path, with the file after /i. The plain Executable kind has no installer, so the call yields an
// error.
TEST(WindowsPackageKind, InstallersStartSilentlyAndWithoutAReboot) {
  const fs::path file = fs::path("tmp") / "vdh-0a1b2c" / "vdh-launcher-update.exe";
  auto exe = installer_command(PackageKind::Installer, file);
  ASSERT_TRUE(exe) << exe.error().text();
  EXPECT_EQ(exe->program, file);
  EXPECT_EQ(exe->args, (std::vector<std::string>{"/S", "/UPDATE"}));

  auto msi = installer_command(PackageKind::InstallerPackage, file);
  ASSERT_TRUE(msi) << msi.error().text();
  EXPECT_EQ(msi->program.filename(), fs::path("msiexec.exe"));
  EXPECT_TRUE(msi->program.is_absolute()) << "never looked up on PATH";
  EXPECT_EQ(msi->args, (std::vector<std::string>{"/i", file.string(), "/passive", "/norestart"}));

  EXPECT_FALSE(installer_command(PackageKind::Executable, file));
}

}  // namespace
}  // namespace vdh::update
