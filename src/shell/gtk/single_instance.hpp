#pragma once
// One running instance per user and identifier: the first start listens on an abstract
// AF_UNIX socket (no D-Bus needed); a later start only knocks on it and ends.
#include <glib.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "util/error.hpp"

namespace vdh::shell {

class SingleInstance {
 public:
  enum class Role { First, Second };

  // The first start gets a SingleInstance that owns the socket; a second start has already
  // told the first one when it gets nullptr with role Second.
  static Result<std::unique_ptr<SingleInstance>> acquire(std::string_view identifier, Role& role);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // Calls f on the window thread for every later start (the arguments of that start are not read).
  void watch(std::function<void()> f);

  static std::string socket_name(std::string_view identifier);

 private:
  explicit SingleInstance(int fd) : fd_(fd) {}
  static gboolean on_knock(gint fd, GIOCondition condition, gpointer data);
  int fd_ = -1;
  guint source_ = 0;
  std::function<void()> on_second_start_;
};

}  // namespace vdh::shell
