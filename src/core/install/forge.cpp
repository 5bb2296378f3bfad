/*
 * Installs a Forge profile by running the Forge installer jar with Java when no intact installed
 * profile exists, then fetches the profile's libraries and copies the vanilla client jar in as the
 * profile jar. install_forge is the entry point. run_installer downloads the installer, checked
 * against its published .sha1, and judges the run by exit code and the version file it leaves.
 * forge_failure_text turns the installer's output into the error message.
 */
#include "install/forge.hpp"

#include <deque>

#include <fmt/format.h>

#include "install/child.hpp"
#include "install/download/engine.hpp"
#include "install/files.hpp"
#include "install/names.hpp"
#include "install/rules.hpp"
#include "util/digest.hpp"
#include "util/text.hpp"

namespace vdh::install {

namespace fs = std::filesystem;

std::string forge_id(std::string_view minecraft, std::string_view forge) {
  return fmt::format("{}-forge-{}", minecraft, forge);
}

std::string forge_failure_text(std::string_view output) {
  std::string text = lossy_utf8(output);
  std::deque<std::string_view> last;
  std::string_view rest = text;
  while (!rest.empty()) {
    auto nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    // Only a line ended by '\n' loses a trailing '\r'; the last, unterminated line is kept as is.
    if (nl != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    last.push_back(line);
    if (last.size() > 15) last.pop_front();
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
  std::string out = "Forge installer failed:\n";
  for (std::size_t i = 0; i < last.size(); ++i) {
    if (i) out += '\n';
    out += last[i];
  }
  return out;
}

// Checks only libraries whose artifact lists no url, which no download step here can restore. A
// missing one, or one whose digest differs from a listed sha1, means the installer must run again,
// and libraries with an empty sha1 pass on existence alone.
bool forge_built_libraries_intact(const Json& profile, const fs::path& libraries, const platform::Descriptor& system) {
  for (const Json* lib : allowed_libraries(profile, system)) {
    const Json* a = library_artifact_object(*lib);
    if (!a || !json_str(*a, "url").empty()) continue;
    if (!artifact_exists(libraries, *lib)) return false;
    // An installer that was stopped while writing leaves the file short: only the listed
    // digest tells.
    std::string sha = json_str(*a, "sha1");
    if (sha.empty()) continue;
    // A 64-character value in the sha1 field is hashed as SHA-256.
    auto actual = file_digest_hex(sha.size() == 64 ? DigestKind::Sha256 : DigestKind::Sha1,
                                  join_relative(libraries, json_str(*a, "path")));
    if (!actual || !digest_matches(*actual, sha)) return false;
  }
  return true;
}

namespace {

Result<Json> run_installer(const StepContext& ctx, const fs::path& game, const std::string& minecraft,
                           const std::string& forge, const fs::path& java, const fs::path& version_file) {
  ctx.progress("forge", 0, 1, true);
  const std::string v = fmt::format("{}-{}", minecraft, forge);
  const std::string installer_url =
      fmt::format("{}/net/minecraftforge/forge/{}/forge-{}-installer.jar", ctx.settings.forge_maven_base, v, v);
  // The installer's expected digest is the text of its .sha1 file, trimmed of whitespace.
  auto sha = ctx.client.send_checked(ctx.get(fmt::format("{}.sha1", installer_url)));
  if (!sha) return fail(sha.error());
  std::string expected = trim_unicode_space(lossy_utf8(sha->body));

  const fs::path cache = game / ".cache";
  const fs::path installer = cache / fmt::format("forge-{}-installer.jar", v);
  if (auto r = download_file(ctx.client, DownloadItem{installer_url, installer, expected}, ctx.downloads()); !r)
    return fail(r.error());

  const fs::path profiles = game / "launcher_profiles.json";
  // Written only when no entry exists, so an existing file is never overwritten.
  if (!entry_exists(profiles)) {
    if (auto r = write_file_atomic(profiles, R"({"profiles":{}})"); !r) return fail(r.error());
  }

  platform::ProcessSpec spec;
  spec.program = java;
  spec.args = {"-jar", installer.string(), "--installClient", game.string()};
  spec.cwd = cache;
  // Its standard error is not used; a file keeps it drained and readable for support.
  spec.stderr_file = cache / "forge-installer.err";
  spec.die_with_launcher = true;
  {
    // An old stderr file is removed first, so the kept file holds only this run's output.
    std::error_code ignored;
    fs::remove(*spec.stderr_file, ignored);
  }
  auto run = run_child(std::move(spec));
  if (!run) return fail(run.error());
  // A child that ends without an exit code counts as failed, and so does exit 0 without the
  // version file.
  bool ok = run->status.code && *run->status.code == 0 && entry_exists(version_file);
  if (!ok) return fail(forge_failure_text(run->out));
  ctx.progress("forge", 1, 1, true);
  return load_json_file(version_file);
}

}  // namespace

Result<Json> install_forge(const StepContext& ctx, const fs::path& game, const std::string& minecraft,
                           const std::string& forge, const fs::path& java) {
  // Both versions go into paths and file names below, so they must pass is_plain_name first.
  if (!is_plain_name(minecraft)) return fail(fmt::format("bad Minecraft version {}", lossy_utf8(minecraft)));
  if (!is_plain_name(forge)) return fail(fmt::format("bad Forge version {}", lossy_utf8(forge)));
  const std::string id = forge_id(minecraft, forge);
  const fs::path profile_dir = game / "versions" / id;
  const fs::path version_file = profile_dir / (id + ".json");
  const fs::path libraries = game / "libraries";

  auto doc = load_json_file(version_file);
  // An existing version file's library paths are checked before the file is trusted.
  if (doc) {
    if (auto r = check_library_paths(allowed_libraries(*doc, ctx.system)); !r) return fail(r.error());
  }
  // The installer runs when the version file cannot be loaded or when an installer-built library
  // is missing or damaged.
  if (!doc || !forge_built_libraries_intact(*doc, libraries, ctx.system)) {
    doc = run_installer(ctx, game, minecraft, forge, java, version_file);
    if (!doc) return fail(doc.error());
  }

  LibraryList allowed = allowed_libraries(*doc, ctx.system);
  // Paths are checked again because doc may now come from the installer.
  if (auto r = check_library_paths(allowed); !r) return fail(r.error());
  std::vector<DownloadItem> items;
  for (const Json* lib : allowed) {
    auto item = library_artifact(libraries, *lib);
    if (!item) return fail(item.error());
    // library_artifact may give no item for a library, and such libraries are skipped.
    if (*item) items.push_back(std::move(**item));
  }
  if (auto r = download_all(ctx.client, std::move(items), "forge libraries", ctx.progress, ctx.downloads()); !r)
    return fail(r.error());

  const fs::path profile_jar = profile_dir / (id + ".jar");
  // The profile jar is copied from the vanilla client jar only when no entry exists at its path.
  if (!entry_exists(profile_jar)) {
    const fs::path client_jar = game / "versions" / minecraft / (minecraft + ".jar");
    if (auto r = copy_file_atomic(client_jar, profile_jar); !r) return fail(r.error());
  }
  return *doc;
}

}  // namespace vdh::install
