/*
 * Two fixed descriptors are built as static constexpr values, so the references handed out stay
 * valid for the whole run; host_descriptor picks one at compile time by whether _WIN32 is defined.
 */
#include "platform/descriptor.hpp"

namespace vdh::platform {

const Descriptor& linux_descriptor() {
  static constexpr Descriptor d{"linux", "x86_64", ":", "bin/java", "bin/java", "linux", "x64",
                                ArchiveKind::TarGz, "linux-x86_64"};
  return d;
}

const Descriptor& windows_descriptor() {
  static constexpr Descriptor d{"windows", "x86_64", ";", "bin/javaw.exe", "bin/java.exe", "windows", "x64",
                                ArchiveKind::Zip, "windows-x86_64"};
  return d;
}

const Descriptor& host_descriptor() {
#ifdef _WIN32
  return windows_descriptor();
#else
  return linux_descriptor();
#endif
}

}  // namespace vdh::platform
