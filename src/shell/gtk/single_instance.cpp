#include "gtk/single_instance.hpp"

#include <fcntl.h>
#include <glib-unix.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

namespace vdh::shell {

namespace {

struct Address {
  sockaddr_un addr{};
  socklen_t len = 0;
  bool abstract = false;
};

// The socket file beside the lock; when its path is too long for a socket address, an
// abstract name. Anyone may bind an abstract name first, but then it only fails to answer
// with our user id: the lock stays ours.
Address address_for(const std::filesystem::path& path, std::string_view identifier) {
  Address a;
  a.addr.sun_family = AF_UNIX;
  const std::string& p = path.native();
  if (p.size() < sizeof(a.addr.sun_path)) {
    std::memcpy(a.addr.sun_path, p.c_str(), p.size() + 1);
    a.len = sizeof(a.addr);
    return a;
  }
  std::string name = fmt::format("{}.single-instance.{}", identifier, static_cast<unsigned>(::getuid()));
  std::size_t n = std::min(name.size(), sizeof(a.addr.sun_path) - 1);
  std::memcpy(a.addr.sun_path + 1, name.data(), n);
  a.len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + n);
  a.abstract = true;
  return a;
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
  Address addr = address_for(sock_path, identifier);

  int lock = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock < 0) return fail(Error::io_errno(errno));

  // The first instance may still be starting (lock taken, not yet listening) or ending
  // (lock about to go): try a few times.
  for (int attempt = 0; attempt < 50; ++attempt) {
    if (::flock(lock, LOCK_EX | LOCK_NB) == 0) {
      // We are first: whatever socket file is there belongs to an instance that has ended.
      if (!addr.abstract) ::unlink(sock_path.c_str());
      int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
      if (fd < 0) {
        int err = errno;
        ::close(lock);
        return fail(Error::io_errno(err));
      }
      if (::bind(fd, reinterpret_cast<sockaddr*>(&addr.addr), addr.len) != 0 || ::listen(fd, 8) != 0) {
        if (!addr.abstract) {
          int err = errno;
          ::close(fd);
          ::close(lock);
          return fail(Error::io_errno(err));
        }
        // Someone holds the abstract name: run, without hearing later starts.
        std::fprintf(stderr, "vdh-launcher: single instance: another user holds the socket name; a second start "
                             "will not reach this one\n");
        ::close(fd);
        fd = -1;
      }
      if (!addr.abstract) ::chmod(sock_path.c_str(), 0600);
      role = Role::First;
      return std::unique_ptr<SingleInstance>(
          new SingleInstance(lock, fd, addr.abstract ? std::filesystem::path() : sock_path));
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
