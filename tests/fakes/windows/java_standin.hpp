#pragma once
// The program in Java's place on Windows (java_standin.cpp) reads its command line the way the
// Java launcher does and runs one of the two Java programs it stands in for:
// `-jar <installer> ...` the Forge installer (java/ForgeInstallerStandIn.java), a class path
// holding GameStandIn.class with main class GameStandIn the game (java/GameStandIn.java).
#include <zip.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vdh::standin {

// The command line as the Java launcher makes of it.
struct JavaCommand {
  std::vector<std::string> raw;       // as started: the program, then its arguments
  std::vector<std::string> expanded;  // the same with each launcher "@file" replaced by its arguments
  std::string jar;                    // -jar <jar>
  std::string class_path;
  std::string main_class;
  std::vector<std::string> app_args;  // what main() receives
};

int forge_installer_main(const JavaCommand& java);
int game_main(const JavaCommand& java);

std::filesystem::path path_of(const std::string& utf8);
std::string utf8(const std::wstring& w);
void write_file(const std::filesystem::path& file, const std::string& bytes);
// An entry of a zip; false when it has none of that name.
bool zip_entry(zip_t* zip, const std::string& name, std::string& out);

}  // namespace vdh::standin
