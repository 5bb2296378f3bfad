#include "fakes/mirror.hpp"

#include <openssl/evp.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include <fmt/format.h>

#include "fakes/install_archives.hpp"
#include "platform/process.hpp"

namespace vdh::fakes {

namespace fs = std::filesystem;

namespace {

std::uint64_t splitmix(std::uint64_t x) {
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

// Bytes [offset, offset + len) of the generated file with this seed: word i is a hash of
// (seed, i), so any range can be produced without the bytes before it.
void fill(std::uint64_t seed, std::uint64_t offset, char* out, std::size_t len) {
  const std::uint64_t key = splitmix(seed);
  std::size_t i = 0;
  while (i < len) {
    std::uint64_t pos = offset + i;
    std::uint64_t word = splitmix(key ^ (pos / 8));
    unsigned shift = static_cast<unsigned>(pos % 8);
    if (shift == 0 && len - i >= 8) {
      for (unsigned b = 0; b < 8; ++b) out[i + b] = static_cast<char>((word >> (8 * b)) & 0xff);
      i += 8;
      continue;
    }
    for (unsigned b = shift; b < 8 && i < len; ++b, ++i) out[i] = static_cast<char>((word >> (8 * b)) & 0xff);
  }
}

std::string generated_sha1(std::uint64_t seed, std::uint64_t size) {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  EVP_DigestInit_ex(ctx, EVP_sha1(), nullptr);
  std::string buf(1 << 16, '\0');
  for (std::uint64_t off = 0; off < size; off += buf.size()) {
    std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(buf.size(), size - off));
    fill(seed, off, buf.data(), n);
    EVP_DigestUpdate(ctx, buf.data(), n);
  }
  unsigned char d[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_DigestFinal_ex(ctx, d, &len);
  EVP_MD_CTX_free(ctx);
  std::string hex;
  for (unsigned i = 0; i < len; ++i) hex += fmt::format("{:02x}", d[i]);
  return hex;
}

std::string read_whole(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  std::ostringstream buf;
  buf << in.rdbuf();
  return buf.str();
}

std::string standin_jar() {
#ifdef VDH_FORGE_STANDIN_JAR
  static const std::string jar = read_whole(VDH_FORGE_STANDIN_JAR);
  return jar;
#else
  // No Java stand-in in this build (Windows): the installer carries its data only, and the
  // suites that run it stay on Linux.
  return {};
#endif
}

Json library_entry(const MirrorLibrary& lib, const Json& rules = nullptr) {
  Json e = {{"name", lib.name},
            {"downloads", {{"artifact", {{"path", lib.path}, {"url", lib.url}, {"sha1", lib.sha1}, {"size", lib.size}}}}}};
  if (!rules.is_null()) e["rules"] = rules;
  return e;
}

Json os_rule(const std::string& os) { return Json::array({{{"action", "allow"}, {"os", {{"name", os}}}}}); }

}  // namespace

std::vector<std::uint64_t> asset_sizes_from_index(const fs::path& index_file) {
  Json doc = Json::parse(read_whole(index_file));
  std::vector<std::uint64_t> sizes;
  for (const auto& [name, obj] : doc.at("objects").items()) sizes.push_back(obj.at("size").get<std::uint64_t>());
  return sizes;
}

fs::path host_java() {
#ifdef VDH_JAVA_STANDIN_EXE
  return VDH_JAVA_STANDIN_EXE;
#endif
  if (auto java = platform::find_in_path("java")) {
    std::error_code ec;
    auto real = fs::canonical(*java, ec);
    if (!ec) return real;
  }
  return "/usr/lib/jvm/java-17-openjdk-amd64/bin/java";
}

std::string runtime_package(RuntimePackage kind, const std::string& top) {
#ifdef VDH_JAVA_STANDIN_EXE
  // Windows: the stand-in program itself under both of Java's names.
  const std::string program = read_whole(VDH_JAVA_STANDIN_EXE);
  std::vector<ArchiveEntry> entries = {
      dir_entry(top + "/"),
      dir_entry(top + "/bin/"),
      file_entry(top + "/bin/javaw.exe", program, 0755),
      file_entry(top + "/bin/java.exe", program, 0755),
#else
  std::string script = fmt::format("#!/bin/sh\nexec '{}' \"$@\"\n", host_java().string());
  std::vector<ArchiveEntry> entries = {
      dir_entry(top + "/"),
      dir_entry(top + "/bin/"),
      file_entry(top + "/bin/java", script, 0755),
#endif
      file_entry(top + "/release", "JAVA_VERSION=\"17.0.99\"\n"),
      dir_entry(top + "/lib/"),
      file_entry(top + "/lib/modules", generated_bytes(17, 4096)),
  };
  return kind == RuntimePackage::Zip ? make_zip(entries) : make_tar_gz(entries);
}

std::string generated_bytes(std::uint64_t seed, std::uint64_t size) {
  std::string out(static_cast<std::size_t>(size), '\0');
  fill(seed, 0, out.data(), out.size());
  return out;
}

Mirror::Mirror(HttpsServer& server, MirrorOptions options) : server_(server), options_(std::move(options)) {
  base_ = server_.base_url();
  build();
  server_.server().Get(".*", [this](const httplib::Request& req, httplib::Response& res) { serve(req, res); });
}

Mirror::~Mirror() = default;

std::string Mirror::url(std::string_view path) const { return base_ + std::string(path); }

void Mirror::serve(const httplib::Request& req, httplib::Response& res) {
  Handler handler;
  Blob blob;
  {
    std::lock_guard lock(m_);
    if (auto h = handlers_.find(req.path); h != handlers_.end()) {
      handler = h->second;
    } else if (auto f = files_.find(req.path); f != files_.end()) {
      blob = f->second;
    } else {
      res.status = 404;
      res.set_content("not found", "text/plain");
      return;
    }
  }
  if (handler) return handler(req, res);
  std::uint64_t size = blob.bytes ? blob.bytes->size() : blob.size;
  res.status = 200;
  res.set_content_provider(static_cast<std::size_t>(size), "application/octet-stream",
                           [blob](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                             constexpr std::size_t kChunk = 64 * 1024;
                             std::size_t n = std::min(length, kChunk);
                             if (blob.bytes) return sink.write(blob.bytes->data() + offset, n);
                             std::string buf(n, '\0');
                             fill(blob.seed, offset, buf.data(), n);
                             return sink.write(buf.data(), n);
                           });
}

void Mirror::put(const std::string& path, std::string bytes) {
  std::lock_guard lock(m_);
  files_[path] = Blob{std::make_shared<const std::string>(std::move(bytes)), 0, 0};
}

void Mirror::put_json(const std::string& path, const Json& doc) { put(path, doc.dump()); }

std::string Mirror::put_generated(const std::string& path, std::uint64_t size, std::uint64_t seed) {
  std::string sha = generated_sha1(seed, size);
  std::lock_guard lock(m_);
  files_[path] = Blob{nullptr, size, seed};
  return sha;
}

void Mirror::remove(const std::string& path) {
  std::lock_guard lock(m_);
  files_.erase(path);
}

void Mirror::set_handler(const std::string& path, Handler handler) {
  std::lock_guard lock(m_);
  handlers_[path] = std::move(handler);
}

void Mirror::clear_handler(const std::string& path) {
  std::lock_guard lock(m_);
  handlers_.erase(path);
}

std::optional<std::string> Mirror::content(const std::string& path) const {
  std::lock_guard lock(m_);
  auto f = files_.find(path);
  if (f == files_.end()) return std::nullopt;
  if (f->second.bytes) return *f->second.bytes;
  return generated_bytes(f->second.seed, f->second.size);
}

std::string Mirror::forge_id() const { return fmt::format("{}-forge-{}", options_.minecraft, options_.forge); }
std::string Mirror::version_file_path() const { return fmt::format("/v1/packages/version/{}.json", options_.minecraft); }
std::string Mirror::client_jar_path() const { return fmt::format("/v1/objects/client/{}.jar", options_.minecraft); }
std::string Mirror::asset_index_path() const {
  return fmt::format("/v1/packages/index/{}.json", options_.asset_index_id);
}
std::string Mirror::installer_path() const {
  std::string v = fmt::format("{}-{}", options_.minecraft, options_.forge);
  return fmt::format("/net/minecraftforge/forge/{}/forge-{}-installer.jar", v, v);
}

std::string Mirror::library_jar(const std::string& native_name, const std::string& dup_name) {
  std::vector<ArchiveEntry> entries = {
      dir_entry("META-INF/"),
      file_entry("META-INF/MANIFEST.MF", "Manifest-Version: 1.0\n"),
      file_entry("org/lwjgl/Version.class", "not really a class"),
      file_entry("natives/x64/" + native_name, "native code of " + native_name),
      file_entry("natives/x64/" + native_name + ".sha1", sha1_hex("native code of " + native_name)),
  };
  if (!dup_name.empty()) entries.push_back(file_entry("other/" + dup_name, "a second copy of " + dup_name));
  return make_zip(entries);
}

void Mirror::build() {
  const auto& o = options_;
  std::uint64_t seed = o.seed * 1000003;

  // Libraries of the version file.
  Json libs = Json::array();
  for (std::size_t i = 0; i < o.libraries; ++i) {
    MirrorLibrary lib;
    lib.name = fmt::format("org.mirror:lib{}:1.0", i);
    lib.path = fmt::format("org/mirror/lib{}/1.0/lib{}-1.0.jar", i, i);
    lib.url = url(library_url_path(lib.path));
    lib.size = o.library_size;
    lib.sha1 = put_generated(library_url_path(lib.path), lib.size, seed + 100 + i);
    libs.push_back(library_entry(lib));
    libraries_.push_back(lib);
  }
  if (o.natives) {
    struct Native {
      std::string classifier, os, file, dup;
    };
    const Native natives[] = {
        {"natives-linux", "linux", "liblwjgl.so", "liblwjgl.so"},
        {"natives-windows", "windows", "lwjgl.dll", "lwjgl.dll"},
        {"natives-windows-x86", "windows", "lwjgl32.dll", ""},
        {"natives-windows-arm64", "windows", "lwjglarm64.dll", ""},
    };
    for (const auto& n : natives) {
      MirrorLibrary lib;
      lib.name = "org.lwjgl:lwjgl:3.3.3:" + n.classifier;
      lib.path = fmt::format("org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3-{}.jar", n.classifier);
      lib.url = url(library_url_path(lib.path));
      std::string jar = library_jar(n.file, n.dup);
      lib.size = jar.size();
      lib.sha1 = sha1_hex(jar);
      put(library_url_path(lib.path), std::move(jar));
      libs.push_back(library_entry(lib, os_rule(n.os)));
      libraries_.push_back(lib);
    }
    MirrorLibrary osx;
    osx.name = "ca.weblite:java-objc-bridge:1.1";
    osx.path = "ca/weblite/java-objc-bridge/1.1/java-objc-bridge-1.1.jar";
    osx.url = url(library_url_path(osx.path));
    osx.size = 512;
    osx.sha1 = put_generated(library_url_path(osx.path), osx.size, seed + 99);
    libs.push_back(library_entry(osx, os_rule("osx")));
    libraries_.push_back(osx);
  }

  client_sha1_ = put_generated(client_jar_path(), o.client_jar_size, seed + 1);

  // Asset index and objects.
  std::vector<std::uint64_t> sizes = o.asset_sizes;
  if (sizes.empty()) sizes.assign(o.assets, o.asset_size);
  index_ = {{"objects", Json::object()}};
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    std::string hash = generated_sha1(seed + 10000 + i, sizes[i]);
    std::string name = fmt::format("mirror/asset-{:05}.bin", i);
    index_["objects"][name] = {{"hash", hash}, {"size", sizes[i]}};
    std::lock_guard lock(m_);
    files_[fmt::format("/{}/{}", hash.substr(0, 2), hash)] = Blob{nullptr, sizes[i], seed + 10000 + i};
  }
  if (o.duplicate_asset && !sizes.empty()) {
    index_["objects"]["mirror/zz-copy-of-first.bin"] = index_["objects"]["mirror/asset-00000.bin"];
  }
  for (const auto& [name, obj] : index_["objects"].items()) asset_hashes_.push_back(obj["hash"].get<std::string>());

  vanilla_ = {
      {"id", o.minecraft},
      {"type", "release"},
      {"mainClass", "net.minecraft.client.main.Main"},
      {"assets", o.asset_index_id},
      {"arguments",
       {{"game", {"--username", "${auth_player_name}", "--version", "${version_name}", "--gameDir", "${game_directory}",
                  "--assetsDir", "${assets_root}", "--assetIndex", "${assets_index_name}", "--uuid", "${auth_uuid}",
                  "--accessToken", "${auth_access_token}"}},
        {"jvm", {"-Djava.library.path=${natives_directory}", "-cp", "${classpath}"}}}},
      {"downloads", {{"client", {{"url", url(client_jar_path())}, {"sha1", client_sha1_}, {"size", o.client_jar_size}}}}},
      {"libraries", libs},
  };
  std::string index_text = index_.dump();
  vanilla_["assetIndex"] = {{"id", o.asset_index_id},
                            {"url", url(asset_index_path())},
                            {"sha1", sha1_hex(index_text)},
                            {"size", index_text.size()}};
  put(asset_index_path(), index_text);

  // Java runtime package.
  runtime_name_ = o.runtime == RuntimePackage::Zip ? "OpenJDK17U-jre_x64_mirror.zip" : "OpenJDK17U-jre_x64_mirror.tar.gz";
  set_runtime_package(runtime_name_, runtime_package(o.runtime));

  // Forge profile.
  std::string v = fmt::format("{}-{}", o.minecraft, o.forge);
  Json flibs = Json::array();
  for (std::size_t i = 0; i < o.forge_libraries; ++i) {
    MirrorLibrary lib;
    lib.name = fmt::format("net.mirrorforge:flib{}:2.0", i);
    lib.path = fmt::format("net/mirrorforge/flib{}/2.0/flib{}-2.0.jar", i, i);
    lib.url = url("/maven/" + lib.path);
    lib.size = o.forge_library_size;
    lib.sha1 = put_generated("/maven/" + lib.path, lib.size, seed + 500 + i);
    flibs.push_back(library_entry(lib));
    forge_libraries_.push_back(lib);
  }
  for (std::size_t i = 0; i < o.forge_local_libraries; ++i) {
    MirrorLibrary lib;
    lib.name = fmt::format("net.minecraftforge:forge:{}:local{}", v, i);
    lib.path = fmt::format("net/minecraftforge/forge/{}/forge-{}-local{}.jar", v, v, i);
    std::string bytes = fmt::format("built by the installer: {} {}", v, i);
    lib.size = bytes.size();
    lib.sha1 = sha1_hex(bytes);
    flibs.push_back(library_entry(lib));
    forge_local_.push_back(lib);
    forge_local_bytes_.push_back(std::move(bytes));
  }
  forge_profile_ = {
      {"id", forge_id()},
      {"inheritsFrom", o.minecraft},
      {"type", "release"},
      {"mainClass", "cpw.mods.bootstraplauncher.BootstrapLauncher"},
      {"arguments", {{"game", {"--launchTarget", "forgeclient"}}, {"jvm", Json::array()}}},
      {"libraries", flibs},
  };

  // Mods and the version record.
  Json mod_entries = Json::array();
  for (std::size_t i = 0; i < o.mods; ++i) {
    auto mod = add_mod(fmt::format("mirror-mod-{}.jar", i), generated_bytes(seed + 900 + i, o.mod_size));
    mod_entries.push_back(mod_entry(mod));
    mods_.push_back(std::move(mod));
  }
  record_ = {{"minecraft", o.minecraft},
             {"forge", o.forge},
             {"mods", mod_entries},
             {"minLauncherVersion", "0.1.0"},
             {"rankedEnabled", true}};

  put_json("/api/launcher/version", record_);
  publish_vanilla();
  publish_forge();
}

void Mirror::publish_vanilla() {
  std::string text = vanilla_.dump();
  std::string sha = sha1_hex(text);
  put(version_file_path(), text);
  publish_manifest(sha);
}

void Mirror::publish_manifest(const std::string& version_sha1) {
  Json manifest = {{"latest", {{"release", options_.minecraft}, {"snapshot", options_.minecraft}}},
                   {"versions",
                    {{{"id", "0.0.1-other"}, {"type", "old_alpha"}, {"url", url("/v1/packages/version/other.json")},
                      {"sha1", std::string(40, '0')}},
                     {{"id", options_.minecraft}, {"type", "release"}, {"url", url(version_file_path())},
                      {"sha1", version_sha1}}}}};
  put_json("/mc/game/version_manifest_v2.json", manifest);
}

void Mirror::publish_forge() {
  std::string props;
  props += fmt::format("id={}\n", forge_id());
  props += fmt::format("write={}\n", script_.write_profile ? "true" : "false");
  props += fmt::format("stdout.lines={}\n", script_.stdout_lines);
  props += fmt::format("stderr.lines={}\n", script_.stderr_lines);
  props += fmt::format("exit={}\n", script_.exit_code);
  props += fmt::format("hang={}\n", script_.hang ? "true" : "false");
  props += fmt::format("local.count={}\n", forge_local_.size());
  std::vector<ArchiveEntry> entries = {file_entry("profile.json", forge_profile_.dump())};
  for (std::size_t i = 0; i < forge_local_.size(); ++i) {
    props += fmt::format("local.{}.path={}\n", i, forge_local_[i].path);
    entries.push_back(file_entry(fmt::format("local/{}", i), forge_local_bytes_[i]));
  }
  entries.push_back(file_entry("standin.properties", props));
  std::string jar = add_to_zip(standin_jar(), entries);
  std::string sha = sha1_hex(jar);
  put(installer_path(), std::move(jar));
  put(installer_path() + ".sha1", sha);
}

Json Mirror::version_record() const {
  std::lock_guard lock(m_);
  return record_;
}

void Mirror::set_version_record(const Json& record) {
  {
    std::lock_guard lock(m_);
    record_ = record;
  }
  put_json("/api/launcher/version", record);
}

Json Mirror::vanilla() const {
  std::lock_guard lock(m_);
  return vanilla_;
}

void Mirror::set_vanilla(const Json& doc) {
  {
    std::lock_guard lock(m_);
    vanilla_ = doc;
  }
  publish_vanilla();
}

Json Mirror::asset_index() const {
  std::lock_guard lock(m_);
  return index_;
}

void Mirror::set_asset_index(const Json& doc) {
  std::string text = doc.dump();
  Json vanilla;
  {
    std::lock_guard lock(m_);
    index_ = doc;
    vanilla = vanilla_;
  }
  put(asset_index_path(), text);
  vanilla["assetIndex"]["sha1"] = sha1_hex(text);
  set_vanilla(vanilla);
}

Json Mirror::forge_profile() const {
  std::lock_guard lock(m_);
  return forge_profile_;
}

void Mirror::set_forge_profile(const Json& doc) {
  {
    std::lock_guard lock(m_);
    forge_profile_ = doc;
  }
  publish_forge();
}

void Mirror::set_forge_script(const ForgeInstallerScript& script) {
  {
    std::lock_guard lock(m_);
    script_ = script;
  }
  publish_forge();
}

Json Mirror::adoptium_answer() const {
  std::lock_guard lock(m_);
  return adoptium_;
}

void Mirror::set_adoptium_answer(const Json& answer) {
  {
    std::lock_guard lock(m_);
    adoptium_ = answer;
  }
  put_json(adoptium_path(), answer);
}

void Mirror::set_runtime_package(const std::string& name, const std::string& bytes) {
  std::string path = "/adoptium/binary/" + name;
  std::string sha = sha256_hex(bytes);
  std::size_t size = bytes.size();
  put(path, bytes);
  set_adoptium_answer(Json::array(
      {{{"binary",
         {{"architecture", "x64"},
          {"image_type", "jre"},
          {"package", {{"name", name}, {"link", url(path)}, {"checksum", sha}, {"size", size}}}}},
        {"version", {{"major", 17}, {"openjdk_version", "17.0.99+1"}}}}}));
}

MirrorMod Mirror::add_mod(const std::string& file, std::string bytes) {
  MirrorMod mod{file, "/mods/" + file, sha256_hex(bytes), std::move(bytes)};
  put(mod.url, mod.bytes);
  return mod;
}

Json Mirror::mod_entry(const MirrorMod& mod) { return {{"file", mod.file}, {"url", mod.url}, {"sha256", mod.sha256}}; }

}  // namespace vdh::fakes
