/*
 * Resolves the installation base. It is the application data folder, unless location.txt inside it
 * holds valid UTF-8 that forms an absolute path after trimming.
 */
#include "context/base_dir.hpp"

#include <fstream>
#include <sstream>

#include "platform/c_file.hpp"
#include "platform/paths.hpp"
#include "util/text.hpp"

namespace vdh {

Result<std::filesystem::path> game_base_dir(AppHandle& app) {
  auto data = app.app_data_dir();
  if (!data) return fail(data.error());
  std::ifstream in(*data / "location.txt", std::ios::binary);
  // Any read problem, invalid UTF-8 or non-absolute text falls back to the data folder; only a
  // failing app_data_dir is an error.
  if (!in) return *data;
  std::ostringstream buf;
  buf << in.rdbuf();
  if (in.bad()) return *data;
  std::string text = buf.str();
  if (!is_valid_utf8(text)) return *data;
  std::string trimmed = trim_unicode_space(text);
  if (!platform::is_absolute_base(trimmed)) return *data;
  return std::filesystem::path(trimmed);
}

std::string display_path(const std::filesystem::path& p) { return lossy_utf8(platform::utf8_path(p)); }

}  // namespace vdh
