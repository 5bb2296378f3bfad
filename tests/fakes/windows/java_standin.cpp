// Stands in for Java in the Windows installation tests: `javaw.exe -jar <jar> --installClient
// <game>` does what java/ForgeInstallerStandIn.java does, driven by the same
// standin.properties inside the jar (see mirror.cpp).
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#include <zip.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string utf8(const std::wstring& w) {
  if (w.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), out.data(), n, nullptr, nullptr);
  return out;
}

fs::path path_of(const std::string& s) { return fs::path(std::u8string(s.begin(), s.end())); }

// An entry of the jar; false when it has none of that name.
bool entry(zip_t* jar, const std::string& name, std::string& out) {
  zip_stat_t st;
  if (zip_stat(jar, name.c_str(), 0, &st) != 0) return false;
  zip_file_t* f = zip_fopen(jar, name.c_str(), 0);
  if (!f) return false;
  out.assign(static_cast<std::size_t>(st.size), '\0');
  zip_int64_t n = zip_fread(f, out.data(), st.size);
  zip_fclose(f);
  return n == static_cast<zip_int64_t>(st.size);
}

void write(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace

int main() {
  // Lines as Java prints them: "\n", never "\r\n".
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  int argc = 0;
  wchar_t** wargv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(utf8(wargv[i]));
  if (args.size() < 2 || args[0] != "-jar") {
    std::fprintf(stderr, "usage: -jar <file> [arguments]\n");
    return 2;
  }
  int code = 0;
  zip_t* jar = zip_open(args[1].c_str(), ZIP_RDONLY, &code);
  if (!jar) {
    std::fprintf(stderr, "Error: Unable to access jarfile %s\n", args[1].c_str());
    return 1;
  }
  std::map<std::string, std::string> p;
  std::string props;
  if (entry(jar, "standin.properties", props)) {
    std::istringstream in(props);
    for (std::string line; std::getline(in, line);)
      if (auto eq = line.find('='); eq != std::string::npos) p[line.substr(0, eq)] = line.substr(eq + 1);
  }
  auto get = [&](const std::string& k, const std::string& d) { return p.count(k) ? p[k] : d; };
  std::vector<std::string> rest(args.begin() + 2, args.end());

  const fs::path cwd = fs::current_path();
  std::string joined;
  for (std::size_t i = 0; i < rest.size(); ++i) joined += (i ? " " : "") + rest[i];
  std::ofstream(cwd / "standin-runs.log", std::ios::binary | std::ios::app) << utf8(cwd.wstring()) << "\t" << joined << "\n";
  if (rest.size() != 2 || rest[0] != "--installClient") {
    std::printf("usage: --installClient <folder>\n");
    return 2;
  }
  if (get("hang", "false") == "true") {
    write(cwd / "standin.pid", std::to_string(GetCurrentProcessId()));
    Sleep(INFINITE);
  }
  const fs::path game = path_of(rest[1]);
  const int out_lines = std::stoi(get("stdout.lines", "3")), err_lines = std::stoi(get("stderr.lines", "0"));
  for (int i = 1; i <= out_lines; ++i) std::printf("installer line %d\n", i);
  for (int i = 1; i <= err_lines; ++i) std::fprintf(stderr, "installer error %d\n", i);
  if (get("write", "true") == "true") {
    const std::string id = get("id", "");
    std::string bytes;
    if (!entry(jar, "profile.json", bytes)) return 1;
    write(game / "versions" / path_of(id) / path_of(id + ".json"), bytes);
    const int n = std::stoi(get("local.count", "0"));
    for (int i = 0; i < n; ++i) {
      if (!entry(jar, "local/" + std::to_string(i), bytes)) return 1;
      write(game / "libraries" / path_of(get("local." + std::to_string(i) + ".path", "")), bytes);
    }
  }
  std::fflush(stdout);
  zip_close(jar);
  return std::stoi(get("exit", "0"));
}
