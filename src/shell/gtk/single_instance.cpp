#include "gtk/single_instance.hpp"

#include <glib-unix.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace vdh::shell {

namespace {

sockaddr_un address_for(const std::string& name, socklen_t& len) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // Abstract namespace: a leading NUL, no file on disk, gone with the last descriptor.
  std::size_t n = std::min(name.size(), sizeof(addr.sun_path) - 1);
  std::memcpy(addr.sun_path + 1, name.data(), n);
  len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + n);
  return addr;
}

}  // namespace

std::string SingleInstance::socket_name(std::string_view identifier) {
  return fmt::format("{}.single-instance.{}", identifier, static_cast<unsigned>(::getuid()));
}

Result<std::unique_ptr<SingleInstance>> SingleInstance::acquire(std::string_view identifier, Role& role) {
  std::string name = socket_name(identifier);
  socklen_t len = 0;
  sockaddr_un addr = address_for(name, len);
  // The first instance may be ending between our bind and connect; try again a few times.
  for (int attempt = 0; attempt < 5; ++attempt) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return fail(Error::io_errno(errno));
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), len) == 0) {
      if (::listen(fd, 8) != 0) {
        int err = errno;
        ::close(fd);
        return fail(Error::io_errno(err));
      }
      role = Role::First;
      return std::unique_ptr<SingleInstance>(new SingleInstance(fd));
    }
    int err = errno;
    ::close(fd);
    if (err != EADDRINUSE) return fail(Error::io_errno(err));

    int c = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (c < 0) return fail(Error::io_errno(errno));
    if (::connect(c, reinterpret_cast<sockaddr*>(&addr), len) == 0) {
      char knock = 1;
      (void)!::write(c, &knock, 1);
      ::close(c);
      role = Role::Second;
      return std::unique_ptr<SingleInstance>{};
    }
    ::close(c);
    ::usleep(50 * 1000);
  }
  return fail("another instance holds the single-instance socket but does not answer");
}

SingleInstance::~SingleInstance() {
  if (source_) g_source_remove(source_);
  if (fd_ >= 0) ::close(fd_);
}

void SingleInstance::watch(std::function<void()> f) {
  on_second_start_ = std::move(f);
  if (!source_) source_ = g_unix_fd_add(fd_, G_IO_IN, on_knock, this);
}

gboolean SingleInstance::on_knock(gint fd, GIOCondition, gpointer data) {
  auto* self = static_cast<SingleInstance*>(data);
  for (;;) {
    int c = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) break;
    ::close(c);
    if (self->on_second_start_) self->on_second_start_();
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace vdh::shell
