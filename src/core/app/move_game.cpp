#include "app/move_game.hpp"

#include <fcntl.h>

#include <fstream>
#include <mutex>
#include <system_error>

#include <fmt/format.h>

#include "context/base_dir.hpp"
#include "context/product.hpp"

namespace fs = std::filesystem;

namespace vdh {

namespace {

// Symlinks resolved as far as the path exists, so a link cannot hide containment.
fs::path canonical_as_far_as_exists(const fs::path& p) {
  std::error_code ec;
  fs::path abs = fs::absolute(p, ec);
  if (ec) abs = p;
  fs::path c = fs::weakly_canonical(abs, ec);
  return ec ? abs.lexically_normal() : c;
}

bool within(const fs::path& inner, const fs::path& outer) {
  auto i = inner.begin();
  for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
    if (o->empty()) continue;  // a trailing separator
    if (i == inner.end() || *i != *o) return false;
  }
  return true;
}

Result<void> write_file_replace(const fs::path& file, const std::string& content) {
  // Written beside it and renamed, so a crash never leaves a half-written location.txt.
  fs::path tmp = file;
  tmp += ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return fail(Error::io_errno(errno ? errno : EACCES));
    out << content;
    out.flush();
    if (!out) return fail(Error::io_errno(errno ? errno : EIO));
  }
  std::error_code ec;
  fs::rename(tmp, file, ec);
  if (ec) {
    fs::remove(tmp, ec);
    return fail(Error::io(ec));
  }
  return {};
}

}  // namespace

std::string not_empty_error(const fs::path& target) { return fmt::format("{} isn't empty", display_path(target)); }

Result<void> copy_dir_all(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::create_directories(to, ec);
  if (ec) return fail(Error::io(ec));
  fs::directory_iterator it(from, ec);
  if (ec) return fail(Error::io(ec));
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return fail(Error::io(ec));
    auto st = it->symlink_status(ec);
    if (ec) return fail(Error::io(ec));
    fs::path dest = to / it->path().filename();
    if (fs::is_directory(st)) {
      if (auto r = copy_dir_all(it->path(), dest); !r) return r;
    } else {
      fs::copy_file(it->path(), dest, fs::copy_options::overwrite_existing, ec);
      if (ec) return fail(Error::io(ec));
    }
  }
  if (ec) return fail(Error::io(ec));
  return {};
}

Result<void> move_dir(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::rename(from, to, ec);
  if (!ec) return {};
  if (auto copied = copy_dir_all(from, to); !copied) {
    fs::remove_all(to, ec);
    return copied;
  }
  // The copy is complete: leftovers at the source must not cost the player the move.
  fs::remove_all(from, ec);
  return {};
}

Result<void> move_game_task(const fs::path& target, const fs::path& base) {
  std::error_code ec;
  fs::create_directories(target, ec);
  if (ec) return fail(Error::io(ec));
  if (fs::exists(base / "game", ec)) {
    if (auto r = move_dir(base / "game", target / "game"); !r) return r;
  }
  fs::rename(base / "jre17", target / "jre17", ec);
  if (ec) fs::remove_all(base / "jre17", ec);  // never copied; the next install fetches it again
  return {};
}

Result<Json> move_game(AppHandle& app, Launcher& st) {
  auto picked = app.pick_folder();
  if (!picked) return fail(picked.error());
  if (!*picked) return Json(nullptr);
  fs::path target = **picked / std::string(kInstallFolderName);
  if (st.running.load()) return fail("close the game first");

  std::unique_lock lock(st.install_lock);
  // A play may have claimed the game while we waited for the lock.
  if (st.running.load()) return fail("close the game first");

  auto base = game_base_dir(app);
  if (!base) return fail(base.error());

  fs::path ct = canonical_as_far_as_exists(target);
  fs::path cb = canonical_as_far_as_exists(*base);
  if (within(ct, cb) || within(cb, ct)) return fail("pick a folder outside the current game folder");

  {
    std::error_code ec;
    fs::directory_iterator it(target, ec);
    if (!ec && it != fs::directory_iterator()) return fail(not_empty_error(target));
  }

  if (auto moved = move_game_task(target, *base); !moved) return fail(moved.error());

  auto data = app.app_data_dir();
  if (!data) return fail(data.error());
  // Written only now that the game folder is complete at the target.
  if (auto w = write_file_replace(*data / "location.txt", display_path(target)); !w) return fail(w.error());

  std::error_code ec;
  fs::remove(*base, ec);  // only when empty; the outcome does not matter
  return Json(display_path(target / "game"));
}

}  // namespace vdh
