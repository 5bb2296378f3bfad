// Stands in for Java in the Windows tests (there is no JDK there): the tests put it where a
// Java runtime's javaw.exe goes, or start it themselves. It reads its command line as the Java
// launcher does and plays the Forge installer or the game (java_standin.hpp).
#include "java_standin.hpp"

#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>

namespace fs = std::filesystem;

namespace vdh::standin {

std::string utf8(const std::wstring& w) {
  if (w.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), out.data(), n, nullptr, nullptr);
  return out;
}

fs::path path_of(const std::string& s) { return fs::path(std::u8string(s.begin(), s.end())); }

void write_file(const fs::path& file, const std::string& bytes) {
  if (file.has_parent_path()) fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

bool zip_entry(zip_t* zip, const std::string& name, std::string& out) {
  zip_stat_t st;
  if (zip_stat(zip, name.c_str(), 0, &st) != 0) return false;
  zip_file_t* f = zip_fopen(zip, name.c_str(), 0);
  if (!f) return false;
  out.assign(static_cast<std::size_t>(st.size), '\0');
  zip_int64_t n = zip_fread(f, out.data(), st.size);
  zip_fclose(f);
  return n == static_cast<zip_int64_t>(st.size);
}

namespace {

// The Java launcher's reading of an argument file: blanks separate arguments, "#" starts a
// comment, single or double quotes group, and inside quotes a backslash escapes (\n, \r, \t,
// \f or the character itself) while a raw line end still ends the argument.
std::vector<std::string> argument_file(const std::string& text) {
  std::vector<std::string> out;
  std::string token;
  bool in_token = false, in_quote = false;
  char quote = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (!in_token) {
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') continue;
      in_token = true;
    }
    if (in_quote && c == '\\' && i + 1 < text.size()) {
      char e = text[++i];
      token.push_back(e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : e == 'f' ? '\f' : e);
      continue;
    }
    if (c == '\n' || c == '\r' || (!in_quote && (c == ' ' || c == '\t' || c == '\f'))) {
      out.push_back(token);
      token.clear();
      in_token = in_quote = false;
      continue;
    }
    if (!in_quote && c == '#') {
      while (i + 1 < text.size() && text[i + 1] != '\n' && text[i + 1] != '\r') ++i;
      continue;
    }
    if ((c == '"' || c == '\'') && (!in_quote || c == quote)) {
      in_quote = !in_quote;
      quote = c;
      continue;
    }
    token.push_back(c);
  }
  if (in_token && !token.empty()) out.push_back(token);
  return out;
}

// Launcher options whose value is the next argument.
const std::set<std::string> kWithValue = {
    "-cp", "-classpath", "--class-path", "-p", "--module-path", "--upgrade-module-path", "--add-modules",
    "--limit-modules", "--add-exports", "--add-reads", "--add-opens", "--patch-module", "--enable-native-access"};

// Follows the launcher's options up to the main class (or -jar's jar), after which everything
// belongs to the program.
struct Reader {
  JavaCommand& out;
  bool value_next = false;
  std::string* value = nullptr;
  bool jar_next = false;
  bool done = false;

  void take(const std::string& arg) {
    out.expanded.push_back(arg);
    if (done) {
      out.app_args.push_back(arg);
    } else if (value_next) {
      if (value) *value = arg;
      value_next = false;
    } else if (jar_next) {
      out.jar = arg;
      done = true;
    } else if (arg == "-jar") {
      jar_next = true;
    } else if (kWithValue.count(arg)) {
      value_next = true;
      value = arg == "-cp" || arg == "-classpath" || arg == "--class-path" ? &out.class_path : nullptr;
    } else if (!arg.starts_with("-")) {
      out.main_class = arg;
      done = true;
    }
  }
};

bool read_whole(const fs::path& file, std::string& out) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), {});
  return true;
}

// Whether the class path holds GameStandIn.class, in a folder or a jar.
bool on_class_path(const std::string& class_path, const std::string& class_file) {
  std::size_t start = 0;
  for (;;) {
    std::size_t end = class_path.find(';', start);
    std::string entry = class_path.substr(start, end == std::string::npos ? std::string::npos : end - start);
    std::error_code ec;
    if (fs::is_directory(path_of(entry), ec)) {
      if (fs::exists(path_of(entry) / class_file, ec)) return true;
    } else if (!entry.empty()) {
      int code = 0;
      if (zip_t* jar = zip_open(entry.c_str(), ZIP_RDONLY, &code)) {
        zip_stat_t st;
        bool found = zip_stat(jar, class_file.c_str(), 0, &st) == 0;
        zip_close(jar);
        if (found) return true;
      }
    }
    if (end == std::string::npos) return false;
    start = end + 1;
  }
}

}  // namespace

}  // namespace vdh::standin

int main() {
  using namespace vdh::standin;
  // Lines as Java prints them: "\n", never "\r\n".
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  int argc = 0;
  wchar_t** wargv = CommandLineToArgvW(GetCommandLineW(), &argc);
  JavaCommand java;
  for (int i = 0; i < argc; ++i) java.raw.push_back(utf8(wargv[i]));
  if (java.raw.empty()) return 2;
  java.expanded.push_back(java.raw[0]);
  Reader reader{java};
  for (std::size_t i = 1; i < java.raw.size(); ++i) {
    const std::string& arg = java.raw[i];
    // Argument files are read only among the launcher's own options, and never nested.
    if (!reader.done && arg.size() > 1 && arg[0] == '@') {
      std::string text;
      if (!read_whole(path_of(arg.substr(1)), text)) {
        std::fprintf(stderr, "Error: could not open `%s'\n", arg.c_str() + 1);
        return 1;
      }
      for (const auto& a : argument_file(text)) reader.take(a);
    } else {
      reader.take(arg);
    }
  }
  if (!java.jar.empty()) return forge_installer_main(java);
  if (java.main_class == "GameStandIn" && on_class_path(java.class_path, "GameStandIn.class")) return game_main(java);
  if (java.main_class.empty()) {
    std::fprintf(stderr, "usage: [options] <main class> [args...] | [options] -jar <jar> [args...]\n");
    return 2;
  }
  std::fprintf(stderr, "Error: Could not find or load main class %s\n", java.main_class.c_str());
  return 1;
}
