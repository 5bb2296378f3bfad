#pragma once
// One running instance per user and identifier. The first start holds an exclusive lock on
// a file in the user's runtime folder ($XDG_RUNTIME_DIR, else a folder of ours in the cache)
// and listens on a socket beside it; a later start finds the lock taken, knocks on the
// socket and ends. Only this user can create files in that folder, and both ends check the
// other's user id.
#include <glib.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "util/error.hpp"

namespace vdh::shell {

class SingleInstance {
 public:
  enum class Role { First, Second };

  // The first start gets a SingleInstance that owns the lock and the socket; a second start
  // has already told the first one when it gets nullptr with role Second.
  static Result<std::unique_ptr<SingleInstance>> acquire(std::string_view identifier, Role& role);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // Calls f on the window thread for every later start (the arguments of that start are not read).
  void watch(std::function<void()> f);

  // The folder the lock lives in, checked: owned by this user, writable by nobody else.
  static Result<std::filesystem::path> runtime_dir(std::string_view identifier);
  static Result<void> check_private(const std::filesystem::path& dir);
  static std::filesystem::path socket_path(const std::filesystem::path& dir, std::string_view identifier);

 private:
  SingleInstance(int lock_fd, int listen_fd, std::filesystem::path socket)
      : lock_fd_(lock_fd), fd_(listen_fd), socket_(std::move(socket)) {}
  static gboolean on_knock(gint fd, GIOCondition condition, gpointer data);
  int lock_fd_ = -1;
  int fd_ = -1;
  std::filesystem::path socket_;
  guint source_ = 0;
  std::function<void()> on_second_start_;
};

}  // namespace vdh::shell
