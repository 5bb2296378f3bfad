#pragma once
// A file created afresh for writing. Whatever already has its name (a left-over file, or a
// link planted there) is removed first and never followed, so the bytes land in a new file
// at exactly that path.
#include <filesystem>
#include <memory>
#include <string_view>

#include "util/error.hpp"

namespace vdh::platform {

class NewFile {
 public:
  // Fails with the file system's text, also when something at the path cannot be removed
  // (a folder) or reappears before the file is created.
  static Result<std::unique_ptr<NewFile>> create(const std::filesystem::path& path);
  virtual ~NewFile() = default;  // closes the file if close() was not called

  // Writes every byte or fails.
  virtual Result<void> write(std::string_view bytes) = 0;
  virtual Result<void> close() = 0;
};

}  // namespace vdh::platform
