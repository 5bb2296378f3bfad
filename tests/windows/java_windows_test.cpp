// The Java runtime's zip on Windows (under Wine): entries deeper than 260 characters are
// unpacked, checked for links and removed; a package that fails halfway leaves nothing.
#include <windows.h>

#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "install/java.hpp"
#include "platform/c_file.hpp"
#include "platform/tree.hpp"
#include "win_support.hpp"
#include "platform/windows/win_text.hpp"

namespace fs = std::filesystem;
using namespace vdh;

namespace {

struct TempDir : wintest::TempDir {
  TempDir() : wintest::TempDir("vdh-java-") {}
};

struct Entry {
  std::string name;  // a folder ends with "/"
  std::string data;
};

// Stored, not deflated, so that a test can spoil an entry's bytes in place.
void write_zip(const fs::path& file, const std::vector<Entry>& entries) {
  int code = 0;
  zip_t* za = zip_open(platform::utf8_path(file).c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  ASSERT_NE(za, nullptr) << code;
  for (const auto& e : entries) {
    zip_int64_t idx;
    if (e.name.ends_with("/")) {
      idx = zip_dir_add(za, e.name.c_str(), ZIP_FL_ENC_UTF_8);
    } else {
      zip_source_t* s = zip_source_buffer(za, e.data.data(), e.data.size(), 0);
      idx = zip_file_add(za, e.name.c_str(), s, ZIP_FL_ENC_UTF_8);
      if (idx >= 0) zip_set_file_compression(za, static_cast<zip_uint64_t>(idx), ZIP_CM_STORE, 0);
    }
    ASSERT_GE(idx, 0) << zip_strerror(za);
  }
  ASSERT_EQ(zip_close(za), 0);
}

std::string read_long(const fs::path& file) {
  std::FILE* f = platform::open_c_file(file, "rb");
  if (!f) return "<cannot open>";
  std::string out(4096, '\0');
  out.resize(std::fread(out.data(), 1, out.size(), f));
  std::fclose(f);
  return out;
}

std::size_t entries_in(const fs::path& dir) {
  std::size_t n = 0;
  (void)platform::walk_tree(dir, [&](const fs::path&, platform::EntryKind) -> Result<void> {
    ++n;
    return {};
  });
  return n;
}

TEST(JavaRuntimeLongPaths, AZipPastThreeHundredCharactersIsUnpackedCheckedAndRemoved) {
  TempDir dir;
  const fs::path dest = dir.path / "jre17.tmp";
  const std::string top = "jdk-17.0.9+9-jre";
  std::string deep = top + "/legal";
  while ((dest / fs::path(deep)).native().size() < 300) deep += "/" + std::string(40, 'm');
  const fs::path license = dest / fs::path(deep) / "LICENSE";
  ASSERT_GT(license.native().size(), 300u);

  for (bool spoiled : {false, true}) {
    SCOPED_TRACE(spoiled ? "an entry that fails its check" : "a whole package");
    ASSERT_TRUE(platform::make_dirs(dest));
    const fs::path archive = dir.path / "rt.zip";
    // The last entry is written after the deep one, so a failing one finds it on disk.
    write_zip(archive, {{top + "/", ""}, {deep + "/", ""}, {deep + "/LICENSE", "license text"},
                        {top + "/bin/java.exe", "java program bytes"}});
    if (spoiled) {
      std::ifstream in(archive, std::ios::binary);
      std::string bytes(std::istreambuf_iterator<char>(in), {});
      in.close();
      auto at = bytes.find("java program bytes");
      ASSERT_NE(at, std::string::npos);
      bytes[at] = 'J';  // its checksum no longer matches
      std::ofstream(archive, std::ios::binary | std::ios::trunc) << bytes;
    }

    auto unpacked = install::unpack_runtime(archive, dest);
    if (spoiled) {
      ASSERT_FALSE(unpacked);
      EXPECT_EQ(entries_in(dest), 0u) << "the deep files written before the failure are removed";
      EXPECT_NE(GetFileAttributesW(platform::win::verbatim(dest).c_str()), INVALID_FILE_ATTRIBUTES);
      continue;
    }
    ASSERT_TRUE(unpacked) << unpacked.error().text();
    EXPECT_EQ(read_long(license), "license text");
    EXPECT_EQ(read_long(dest / top / "bin" / "java.exe"), "java program bytes");
    auto files = platform::list_files(dest);
    ASSERT_TRUE(files) << files.error().text();
    EXPECT_EQ(files->size(), 2u);
    auto clean = install::check_no_links(dest);
    EXPECT_TRUE(clean) << clean.error().text();

    // The check walked the whole tree: every entry, the deepest too, is seen with its kind.
    // (Wine 8 makes no symbolic links or junctions, so a planted one cannot be shown here.)
    std::vector<std::pair<std::string, platform::EntryKind>> seen;
    ASSERT_TRUE(platform::walk_tree(dest, [&](const fs::path& p, platform::EntryKind kind) -> Result<void> {
      seen.emplace_back(platform::utf8_path(p.lexically_relative(dest)), kind);
      return {};
    }));
    std::size_t folders = 0;
    for (const auto& [name, kind] : seen) folders += kind == platform::EntryKind::Folder;
    EXPECT_EQ(seen.size(), folders + 2);
    EXPECT_EQ(folders, std::count(deep.begin(), deep.end(), '/') + 2u) << "the top, bin and every deep folder";
    ASSERT_FALSE(seen.empty());
    auto deepest = std::find_if(seen.begin(), seen.end(), [](const auto& e) { return e.first.ends_with("LICENSE"); });
    ASSERT_NE(deepest, seen.end());
    EXPECT_EQ(deepest->second, platform::EntryKind::File);
    EXPECT_EQ(fs::path(platform::win::widen(deepest->first)), fs::path(deep) / "LICENSE");

    ASSERT_TRUE(platform::remove_tree(dest));
    EXPECT_EQ(GetFileAttributesW(platform::win::verbatim(license).c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetFileAttributesW(platform::win::verbatim(dest).c_str()), INVALID_FILE_ATTRIBUTES);
  }
}

}  // namespace
