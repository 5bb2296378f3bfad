#pragma once
// A mirror of everything the installation fetches, served by one HttpsServer: Mojang's
// version manifest, version file, client jar, libraries (natives jars included), asset
// index and objects; the Adoptium package query and a Java runtime package whose bin/java
// runs the machine's JDK; the Forge maven (installer stand-in and its .sha1, profile
// libraries); the maker's version record and mod files. Sizes and counts are parameters, so
// the same mirror serves small tests and realistic benchmarks. Large files are generated on
// the fly from a seed and never held in memory.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fakes/https_server.hpp"
#include "net/json.hpp"
#include "platform/descriptor.hpp"

namespace vdh::fakes {

// What the Forge installer stand-in does when it runs (baked into the served jar).
struct ForgeInstallerScript {
  bool write_profile = true;  // the Forge version file and its locally built libraries
  int stdout_lines = 3;       // "installer line <n>"
  int stderr_lines = 0;       // "installer error <n>"
  int exit_code = 0;
  bool hang = false;          // writes standin.pid in its working folder and sleeps
};

enum class RuntimePackage { TarGz, Zip };

struct MirrorOptions {
  std::string minecraft = "1.20.1";
  std::string forge = "47.4.0";
  std::size_t libraries = 4;  // plain libraries of the version file
  std::uint64_t library_size = 4096;
  std::uint64_t client_jar_size = 64 * 1024;
  std::size_t assets = 8;
  std::uint64_t asset_size = 1024;
  std::vector<std::uint64_t> asset_sizes;  // when not empty: one object per size, replacing the two above
  bool duplicate_asset = true;             // a second name for the first object
  bool natives = true;                     // natives jars for linux, windows, windows-x86/arm64 and an osx library
  std::size_t forge_libraries = 3;         // profile libraries fetched from the Forge maven
  std::uint64_t forge_library_size = 2048;
  std::size_t forge_local_libraries = 2;   // profile libraries the installer writes itself (empty url)
  std::size_t mods = 2;
  std::uint64_t mod_size = 2048;
  // The kind Adoptium serves for this system.
  RuntimePackage runtime =
      platform::host_descriptor().java_archive == platform::ArchiveKind::Zip ? RuntimePackage::Zip : RuntimePackage::TarGz;
  std::string asset_index_id = "mirror-5";
  std::uint64_t seed = 1;
};

// The sizes of a real asset index's objects, in name order.
std::vector<std::uint64_t> asset_sizes_from_index(const std::filesystem::path& index_file);

// The machine's JDK executable (what `readlink -f $(which java)` gives); on Windows the
// program in Java's place.
std::filesystem::path host_java();

// A Java runtime package: <top>/bin/java is a script that execs the machine's JDK, plus a
// release file and a lib folder.
std::string runtime_package(RuntimePackage kind, const std::string& top = "jdk-17.0.99+1-jre");

// Deterministic pseudo-random bytes: the content of a generated file.
std::string generated_bytes(std::uint64_t seed, std::uint64_t size);

struct MirrorLibrary {
  std::string name;  // Maven coordinate
  std::string path;  // below the libraries folder
  std::string url;   // empty for locally built ones
  std::string sha1;
  std::uint64_t size = 0;
};

struct MirrorMod {
  std::string file;
  std::string url;  // service path
  std::string sha256;
  std::string bytes;
};

class Mirror {
 public:
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

  // Registers one GET handler for every path on `server`: GET handlers registered on the
  // server afterwards are never reached (use set_handler instead).
  explicit Mirror(HttpsServer& server, MirrorOptions options = {});
  ~Mirror();
  Mirror(const Mirror&) = delete;
  Mirror& operator=(const Mirror&) = delete;

  const MirrorOptions& options() const { return options_; }
  std::string url(std::string_view path) const;

  // Served content by path.
  void put(const std::string& path, std::string bytes);
  void put_json(const std::string& path, const Json& doc);
  // Generated content; answers its SHA-1.
  std::string put_generated(const std::string& path, std::uint64_t size, std::uint64_t seed);
  void remove(const std::string& path);
  // Answers this path before the content table (status faults, counting, delays).
  void set_handler(const std::string& path, Handler handler);
  void clear_handler(const std::string& path);
  // Literal content as served (generated files are produced on request).
  std::optional<std::string> content(const std::string& path) const;

  // Documents; the setters republish (and update the digests that name them).
  Json version_record() const;
  void set_version_record(const Json& record);
  Json vanilla() const;
  void set_vanilla(const Json& doc);
  Json asset_index() const;
  void set_asset_index(const Json& doc);
  Json forge_profile() const;
  void set_forge_profile(const Json& doc);
  void set_forge_script(const ForgeInstallerScript& script);
  Json adoptium_answer() const;
  void set_adoptium_answer(const Json& answer);
  // Serves another runtime package under `name` and names it in the Adoptium answer.
  void set_runtime_package(const std::string& name, const std::string& bytes);

  // Mods of the version record.
  const std::vector<MirrorMod>& mods() const { return mods_; }
  // Serves a mod file and answers its entry; not added to the record.
  MirrorMod add_mod(const std::string& file, std::string bytes);
  static Json mod_entry(const MirrorMod& mod);

  // Facts for tests.
  std::string forge_id() const;
  std::string version_file_path() const;  // URL paths
  std::string client_jar_path() const;
  std::string asset_index_path() const;
  std::string installer_path() const;
  std::string adoptium_path() const { return "/v3/assets/latest/17/hotspot"; }
  std::string runtime_name() const { return runtime_name_; }
  const std::vector<MirrorLibrary>& libraries() const { return libraries_; }  // every vanilla entry
  const std::vector<MirrorLibrary>& forge_libraries() const { return forge_libraries_; }
  const std::vector<MirrorLibrary>& forge_local_libraries() const { return forge_local_; }
  const std::vector<std::string>& asset_hashes() const { return asset_hashes_; }  // one per object name
  std::string client_jar_sha1() const { return client_sha1_; }
  static std::string library_url_path(const std::string& path) { return "/libraries/" + path; }

 private:
  struct Blob {
    std::shared_ptr<const std::string> bytes;  // literal
    std::uint64_t size = 0;                    // generated
    std::uint64_t seed = 0;
  };
  void serve(const httplib::Request& req, httplib::Response& res);
  void build();
  void publish_vanilla();
  void publish_manifest(const std::string& version_sha1);
  void publish_forge();
  std::string library_jar(const std::string& native_name, const std::string& dup_name);

  HttpsServer& server_;
  MirrorOptions options_;
  std::string base_;
  mutable std::mutex m_;
  std::map<std::string, Blob> files_;
  std::map<std::string, Handler> handlers_;

  Json record_;
  Json vanilla_;
  Json index_;
  Json forge_profile_;
  Json adoptium_;
  ForgeInstallerScript script_;
  std::string runtime_name_;
  std::string client_sha1_;
  std::vector<MirrorLibrary> libraries_;
  std::vector<MirrorLibrary> forge_libraries_;
  std::vector<MirrorLibrary> forge_local_;
  std::vector<std::string> forge_local_bytes_;
  std::vector<std::string> asset_hashes_;
  std::vector<MirrorMod> mods_;
};

}  // namespace vdh::fakes
