#pragma once
// What the version-file rules, the Java runtime and the updater need to know about the
// operating system the game runs on. Plain data: both descriptors exist on every host.
#include <string_view>

namespace vdh::platform {

enum class ArchiveKind { TarGz, Zip };

struct Descriptor {
  std::string_view os_name;               // rules "os.name": "linux" / "windows"
  std::string_view arch;                  // "x86_64"
  std::string_view classpath_separator;   // ":" / ";"
  std::string_view java_game_exe;         // relative to the runtime folder: runs the game
  std::string_view java_console_exe;      // relative to the runtime folder: runs the Forge installer
  std::string_view adoptium_os;           // Java package query "os"
  std::string_view adoptium_arch;         // Java package query "architecture"
  ArchiveKind java_archive;               // how the runtime package is unpacked
  std::string_view update_platform_key;   // "<os>-<arch>" key of the update manifest
};

const Descriptor& linux_descriptor();
const Descriptor& windows_descriptor();
// The one this build runs on.
const Descriptor& host_descriptor();

}  // namespace vdh::platform
