// `-jar <jar> --installClient <game>` does what java/ForgeInstallerStandIn.java does, driven by
// the same standin.properties inside the jar (see mirror.cpp).
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "java_standin.hpp"

namespace fs = std::filesystem;

namespace vdh::standin {

// Takes its settings from standin.properties in the jar, as key=value lines; without that entry
// every setting keeps its default. It then logs the run, prints, writes files and exits as the
// settings say.
int forge_installer_main(const JavaCommand& java) {
  int code = 0;
  zip_t* jar = zip_open(java.jar.c_str(), ZIP_RDONLY, &code);
  if (!jar) {
    std::fprintf(stderr, "Error: Unable to access jarfile %s\n", java.jar.c_str());
    return 1;
  }
  std::map<std::string, std::string> p;
  std::string props;
  if (zip_entry(jar, "standin.properties", props)) {
    std::istringstream in(props);
    for (std::string line; std::getline(in, line);)
      if (auto eq = line.find('='); eq != std::string::npos) p[line.substr(0, eq)] = line.substr(eq + 1);
  }
  // A plain lookup with a default; lines without '=' were skipped, and a later duplicate key wins.
  auto get = [&](const std::string& k, const std::string& d) { return p.count(k) ? p[k] : d; };
  const std::vector<std::string>& rest = java.app_args;

  const fs::path cwd = fs::current_path();
  std::string joined;
  for (std::size_t i = 0; i < rest.size(); ++i) joined += (i ? " " : "") + rest[i];
  // Every start, even one with bad arguments, appends the working folder and the space-joined
  // arguments, tab-separated, to standin-runs.log there.
  std::ofstream(cwd / "standin-runs.log", std::ios::binary | std::ios::app) << utf8(cwd.wstring()) << "\t" << joined << "\n";
  if (rest.size() != 2 || rest[0] != "--installClient") {
    std::printf("usage: --installClient <folder>\n");
    return 2;
  }
  // hang=true leaves the process id in standin.pid and never returns.
  if (get("hang", "false") == "true") {
    write_file(cwd / "standin.pid", std::to_string(GetCurrentProcessId()));
    Sleep(INFINITE);
  }
  const fs::path game = path_of(rest[1]);
  const int out_lines = std::stoi(get("stdout.lines", "3")), err_lines = std::stoi(get("stderr.lines", "0"));
  for (int i = 1; i <= out_lines; ++i) std::printf("installer line %d\n", i);
  for (int i = 1; i <= err_lines; ++i) std::fprintf(stderr, "installer error %d\n", i);
  // Unless write is false, copies profile.json to versions/<id>/<id>.json and each local/<i> entry
  // to libraries/<local.i.path> under the game folder; a missing entry ends with 1 before exit is
  // read.
  if (get("write", "true") == "true") {
    const std::string id = get("id", "");
    std::string bytes;
    if (!zip_entry(jar, "profile.json", bytes)) return 1;
    write_file(game / "versions" / path_of(id) / path_of(id + ".json"), bytes);
    const int n = std::stoi(get("local.count", "0"));
    for (int i = 0; i < n; ++i) {
      if (!zip_entry(jar, "local/" + std::to_string(i), bytes)) return 1;
      write_file(game / "libraries" / path_of(get("local." + std::to_string(i) + ".path", "")), bytes);
    }
  }
  std::fflush(stdout);
  zip_close(jar);
  return std::stoi(get("exit", "0"));
}

}  // namespace vdh::standin
