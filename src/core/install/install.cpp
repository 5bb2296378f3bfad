/*
 * Installs the game for a launcher. It reads the service's version record, then either reuses an
 * earlier installation that still checks out or runs the Java, Minecraft, Forge and mods steps in
 * turn. The record's minecraft, forge and mods values form a key, which is stored in the
 * Launcher's last_install after a full run. A quick run whose key equals the stored one first
 * tries check_installed and find_java before fetching anything. run_install holds install_lock for
 * the whole pipeline, and install_command keeps only the LauncherVersion.
 */
#include "install/install.hpp"

#include <mutex>

#include <fmt/format.h>

#include "auth/service.hpp"
#include "context/base_dir.hpp"
#include "install/files.hpp"
#include "install/forge.hpp"
#include "install/java.hpp"
#include "install/minecraft.hpp"
#include "install/mods.hpp"
#include "install/names.hpp"
#include "install/rules.hpp"
#include "util/text.hpp"

namespace vdh::install {

namespace fs = std::filesystem;

// When json_string finds no "minecraft" value, the default answers, so a record without it
// installs 1.20.1.
std::string record_minecraft(const Json& record) {
  auto v = json_string(record, "minecraft");
  return v ? *v : "1.20.1";
}

std::string record_forge(const Json& record) {
  auto v = json_string(record, "forge");
  return v ? *v : "47.4.0";
}

// A non-object record or one without "mods" gives null in the third slot, e.g.
// {"minecraft":"1.21"} yields ["1.21","47.4.0",null].
Json install_key(const Json& record) {
  Json mods = record.is_object() && record.contains("mods") ? record["mods"] : Json();
  return Json::array({record_minecraft(record), record_forge(record), std::move(mods)});
}

bool keys_equal(const Json& a, const Json& b) {
  // This runs before the type test because signed and unsigned integers have different JSON types
  // yet compare here by value, while a float never equals an integer: keys_equal(1, 1.0) is false.
  if (a.is_number() && b.is_number()) return a.is_number_float() == b.is_number_float() && a == b;
  if (a.type() != b.type()) return false;
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (!keys_equal(a[i], b[i])) return false;
    return true;
  }
  if (a.is_object()) {
    if (a.size() != b.size()) return false;
    // Both objects have the same size and every key of a is found in b, so key order does not
    // matter.
    for (auto it = a.begin(); it != a.end(); ++it) {
      auto other = b.find(it.key());
      if (other == b.end() || !keys_equal(*it, *other)) return false;
    }
    return true;
  }
  return a == b;
}

// Every load failure becomes nullopt; the error is dropped because callers only ask whether the
// file is usable.
std::optional<Json> read_json_file(const fs::path& file) {
  auto doc = load_json_file(file);
  if (!doc) return std::nullopt;
  return std::move(*doc);
}

std::optional<std::pair<Json, Json>> check_installed(const fs::path& game, const std::string& minecraft,
                                                     const std::string& forge, const Json& mods) {
  // Both names become folder and file names, so names failing is_plain_name answer nullopt before
  // any path is built.
  if (!is_plain_name(minecraft) || !is_plain_name(forge)) return std::nullopt;
  const std::string id = forge_id(minecraft, forge);
  auto vanilla = read_json_file(game / "versions" / minecraft / (minecraft + ".json"));
  auto forge_doc = read_json_file(game / "versions" / id / (id + ".json"));
  if (!vanilla || !forge_doc) return std::nullopt;
  const fs::path libraries = game / "libraries";
  // The vanilla and Forge documents each list their own libraries; a single missing file makes the
  // installation count as incomplete.
  for (const Json* doc : {&*vanilla, &*forge_doc})
    for (const Json* lib : allowed_libraries(*doc))
      if (!artifact_exists(libraries, *lib)) return std::nullopt;
  if (!forge_built_libraries_intact(*forge_doc, libraries)) return std::nullopt;
  // Null mods (absent from the record) checks no mod files.
  if (mods.is_array()) {
    for (const auto& entry : mods) {
      std::string file = json_str(entry, "file");
      if (!is_mod_file_name(file) || !entry_exists(game / "mods" / file)) return std::nullopt;
    }
  }
  if (!entry_exists(game / "versions" / id / (id + ".jar"))) return std::nullopt;
  return std::pair<Json, Json>(std::move(*vanilla), std::move(*forge_doc));
}

namespace {

Result<InstallResult> pipeline(AppHandle& app, Launcher& st, bool quick) {
  auto base = game_base_dir(app);
  if (!base) return fail(base.error());
  const fs::path game = *base / "game";
  const fs::path jre = *base / "jre17";

  auto record = auth::fetch_launcher_version(st);
  if (!record) return fail(record.error());
  const std::string minecraft = record_minecraft(*record);
  const std::string forge = record_forge(*record);
  // Both names become folder and file names below the game folder.
  if (!is_plain_name(minecraft)) return fail(fmt::format("bad Minecraft version {}", lossy_utf8(minecraft)));
  if (!is_plain_name(forge)) return fail(fmt::format("bad Forge version {}", lossy_utf8(forge)));
  Json key = install_key(*record);
  // This refers into key, which lives until the pipeline returns, so it stays valid through
  // sync_mods.
  const Json& mods = key[2];

  // If the key differs, any file check fails, or the game executable is missing, control falls
  // through to the full install below.
  if (quick) {
    bool same = st.last_install.with([&](std::optional<Json>& last) { return last && keys_equal(*last, key); });
    if (same) {
      auto docs = check_installed(game, minecraft, forge, mods);
      auto java = find_java(jre, true);
      if (docs && java) return InstallResult{game, *java, std::move(docs->first), std::move(docs->second), *record};
    }
  }

  ProgressCallback progress = [&app](std::string_view stage, std::uint64_t done, std::uint64_t total, bool downloading) {
    emit_progress(app, stage, done, total, downloading);
  };
  StepContext ctx{*st.client, *st.settings, progress};

  // Java comes first because install_forge needs this console executable to run the Forge
  // installer.
  auto console_java = install_java(ctx, *base);
  if (!console_java) return fail(console_java.error());
  auto vanilla = install_minecraft(ctx, game, minecraft);
  if (!vanilla) return fail(vanilla.error());
  auto forge_doc = install_forge(ctx, game, minecraft, forge, *console_java);
  if (!forge_doc) return fail(forge_doc.error());
  if (auto r = sync_mods(ctx, game, mods); !r) return fail(r.error());
  progress("done", 1, 1, false);

  // The game prefers javaw from jre17; when find_java finds none, the console executable is used.
  fs::path java = find_java(jre, true).value_or(*console_java);
  // The key is stored only after every step has succeeded, so a failed run never lets a later
  // quick run skip the work.
  st.last_install.with([&](std::optional<Json>& last) { last = key; });
  return InstallResult{game, std::move(java), std::move(*vanilla), std::move(*forge_doc), std::move(*record)};
}

}  // namespace

Result<InstallResult> run_install(AppHandle& app, Launcher& st, bool quick) {
  // The lock is held until pipeline returns, so a second install on the same Launcher waits for
  // the first.
  std::lock_guard lock(st.install_lock);
  return pipeline(app, st, quick);
}

Result<Json> install_command(AppHandle& app, Launcher& st, bool quick) {
  auto result = run_install(app, st, quick);
  if (!result) return fail(result.error());
  return std::move(result->version);
}

}  // namespace vdh::install
