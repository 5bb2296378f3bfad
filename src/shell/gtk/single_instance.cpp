#include "gtk/single_instance.hpp"

#include <fcntl.h>
#include <glib-unix.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

namespace vdh::shell {

namespace {

struct Address {
  sockaddr_un addr{};
  socklen_t len = 0;
  int dir_fd = -1;  // kept open while the address is used
  Address() = default;
  Address(const Address&) = delete;
  Address& operator=(const Address&) = delete;
  ~Address() {
    if (dir_fd >= 0) ::close(dir_fd);
  }
};

bool set_path(Address& a, const std::string& p) {
  if (p.size() >= sizeof(a.addr.sun_path)) return false;
  a.addr.sun_family = AF_UNIX;
  std::memcpy(a.addr.sun_path, p.c_str(), p.size() + 1);
  a.len = sizeof(a.addr);
  return true;
}

// The socket file beside the lock. When that path is too long for a socket address, the same
// file is named through an open handle of its folder (/proc/self/fd/N/name), checked again on
// the handle; never an abstract name, which any local user could take first.
Result<void> address_for(Address& a, const std::filesystem::path& path) {
  if (set_path(a, path.native())) return {};
  a.dir_fd = ::open(path.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
  if (a.dir_fd < 0) return fail(Error::io_errno(errno));
  struct stat st {};
  if (::fstat(a.dir_fd, &st) != 0) return fail(Error::io_errno(errno));
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 022) != 0)
    return fail(fmt::format("{} is not a folder that only this user can write in", path.parent_path().string()));
  if (!set_path(a, fmt::format("/proc/self/fd/{}/{}", a.dir_fd, path.filename().string())))
    return fail(fmt::format("the single-instance socket name {} is too long", path.filename().string()));
  return {};
}

bool peer_is_this_user(int fd) {
  ucred cred{};
  socklen_t len = sizeof(cred);
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::getuid();
}

}  // namespace

Result<void> SingleInstance::check_private(const std::filesystem::path& dir) {
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) return fail(fmt::format("{}: {}", dir.string(), std::strerror(errno)));
  // Someone else's folder, or one that others may write in, would let them hold our lock.
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 022) != 0)
    return fail(fmt::format("{} is not a folder that only this user can write in", dir.string()));
  return {};
}

Result<std::filesystem::path> SingleInstance::runtime_dir(std::string_view identifier) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime && check_private(runtime)) return std::filesystem::path(runtime);
  // No runtime folder of this user's own (a bare su or ssh session): one of ours in the cache.
  std::filesystem::path dir = std::filesystem::path(g_get_user_cache_dir()) / std::string(identifier);
  if (g_mkdir_with_parents(dir.c_str(), 0700) != 0) return fail(Error::io_errno(errno));
  if (auto ok = check_private(dir); !ok) return fail(ok.error());
  return dir;
}

std::filesystem::path SingleInstance::socket_path(const std::filesystem::path& dir, std::string_view identifier) {
  return dir / fmt::format("{}.sock", identifier);
}

Result<std::unique_ptr<SingleInstance>> SingleInstance::acquire(std::string_view identifier, Role& role) {
  auto dir = runtime_dir(identifier);
  if (!dir) return fail(dir.error());
  std::filesystem::path lock_path = *dir / fmt::format("{}.lock", identifier);
  std::filesystem::path sock_path = socket_path(*dir, identifier);
  Address addr;
  if (auto ok = address_for(addr, sock_path); !ok) return fail(ok.error());

  int lock = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock < 0) return fail(Error::io_errno(errno));

  // The first instance may still be starting (lock taken, not yet listening) or ending
  // (lock about to go): try a few times.
  for (int attempt = 0; attempt < 50; ++attempt) {
    if (::flock(lock, LOCK_EX | LOCK_NB) == 0) {
      // We are first: whatever socket file is there belongs to an instance that has ended.
      ::unlink(sock_path.c_str());
      int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
      if (fd < 0) {
        int err = errno;
        ::close(lock);
        return fail(Error::io_errno(err));
      }
      if (::bind(fd, reinterpret_cast<sockaddr*>(&addr.addr), addr.len) != 0 || ::listen(fd, 8) != 0) {
        int err = errno;
        ::close(fd);
        ::close(lock);
        return fail(Error::io_errno(err));
      }
      ::chmod(sock_path.c_str(), 0600);
      role = Role::First;
      return std::unique_ptr<SingleInstance>(new SingleInstance(lock, fd, sock_path));
    }
    if (errno != EWOULDBLOCK) {
      int err = errno;
      ::close(lock);
      return fail(Error::io_errno(err));
    }
    int c = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (c < 0) {
      int err = errno;
      ::close(lock);
      return fail(Error::io_errno(err));
    }
    if (::connect(c, reinterpret_cast<sockaddr*>(&addr.addr), addr.len) == 0) {
      if (!peer_is_this_user(c)) {
        ::close(c);
        ::close(lock);
        return fail(fmt::format("the single-instance socket {} belongs to another user", sock_path.string()));
      }
      char knock = 1;
      (void)!::write(c, &knock, 1);
      ::close(c);
      ::close(lock);
      role = Role::Second;
      return std::unique_ptr<SingleInstance>{};
    }
    ::close(c);
    ::usleep(100 * 1000);
  }
  ::close(lock);
  return fail("another instance holds the single-instance lock but does not answer");
}

SingleInstance::~SingleInstance() {
  if (source_) g_source_remove(source_);
  if (fd_ >= 0) {
    if (!socket_.empty()) ::unlink(socket_.c_str());
    ::close(fd_);
  }
  if (lock_fd_ >= 0) ::close(lock_fd_);
}

void SingleInstance::watch(std::function<void()> f) {
  on_second_start_ = std::move(f);
  if (!source_ && fd_ >= 0) source_ = g_unix_fd_add(fd_, G_IO_IN, on_knock, this);
}

gboolean SingleInstance::on_knock(gint fd, GIOCondition, gpointer data) {
  auto* self = static_cast<SingleInstance*>(data);
  for (;;) {
    int c = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) break;
    bool ours = peer_is_this_user(c);
    ::close(c);
    if (ours && self->on_second_start_) self->on_second_start_();
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace vdh::shell
