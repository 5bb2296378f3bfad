/*
 * Linux paths are already narrow strings, passed straight to fopen.
 */
#include "platform/c_file.hpp"

namespace vdh::platform {

std::FILE* open_c_file(const std::filesystem::path& path, const char* mode) { return std::fopen(path.c_str(), mode); }

}  // namespace vdh::platform
