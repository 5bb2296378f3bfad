// The single-instance lock: only this user can hold it, a later start knocks on the first,
// and nothing left by an ended instance or by someone else's socket gets in the way.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "fakes/test_support.hpp"
#include "gtk/single_instance.hpp"

namespace vdh::shell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class SingleInstanceLock : public ::testing::Test {
 protected:
  SingleInstanceLock() : identifier_("net.vardenholt.test.lock." + std::to_string(getpid())) {
    runtime_ = home_ / "runtime";
    fs::create_directories(runtime_);
    fs::permissions(runtime_, fs::perms::owner_all);
    old_runtime_ = getenv_or("XDG_RUNTIME_DIR");
    old_cache_ = getenv_or("XDG_CACHE_HOME");
    setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    setenv("XDG_CACHE_HOME", (home_ / "cache").c_str(), 1);
  }
  ~SingleInstanceLock() override {
    restore("XDG_RUNTIME_DIR", old_runtime_);
    restore("XDG_CACHE_HOME", old_cache_);
  }
  static std::optional<std::string> getenv_or(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
  }
  static void restore(const char* name, const std::optional<std::string>& v) {
    if (v)
      setenv(name, v->c_str(), 1);
    else
      unsetenv(name);
  }

  // A later start in another process: its role, or -1 when acquiring failed.
  int second_start() {
    pid_t pid = fork();
    if (pid == 0) {
      SingleInstance::Role role = SingleInstance::Role::First;
      auto again = SingleInstance::acquire(identifier_, role);
      _exit(!again ? 100 : role == SingleInstance::Role::Second ? 2 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Runs the main context until the knock arrives.
  static bool pump_until(const bool& flag) {
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!flag && std::chrono::steady_clock::now() < deadline)
      if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(5ms);
    return flag;
  }

  fakes::TempDir home_{"vdh-lock"};
  fs::path runtime_;
  std::string identifier_;
  std::optional<std::string> old_runtime_, old_cache_;
};

TEST_F(SingleInstanceLock, ALaterStartKnocksOnTheFirst) {
  SingleInstance::Role role = SingleInstance::Role::Second;
  auto first = SingleInstance::acquire(identifier_, role);
  ASSERT_TRUE(first) << first.error().text();
  ASSERT_EQ(role, SingleInstance::Role::First);
  bool knocked = false;
  (*first)->watch([&] { knocked = true; });

  EXPECT_EQ(second_start(), 2);
  EXPECT_TRUE(pump_until(knocked));

  // Both files are in the user's runtime folder and only the user may use them.
  fs::path sock = SingleInstance::socket_path(runtime_, identifier_);
  struct stat st {};
  ASSERT_EQ(::stat(sock.c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_uid, ::getuid());
  EXPECT_EQ(st.st_mode & 077, 0u);
  ASSERT_EQ(::stat((runtime_ / (identifier_ + ".lock")).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u);

  // When the first has ended, the next start is first again.
  first->reset();
  EXPECT_EQ(second_start(), 1);
}

TEST_F(SingleInstanceLock, ASocketLeftByAKilledInstanceDoesNotCount) {
  pid_t pid = fork();
  if (pid == 0) {
    SingleInstance::Role role;
    auto first = SingleInstance::acquire(identifier_, role);
    if (!first || role != SingleInstance::Role::First) _exit(1);
    ::kill(::getpid(), SIGKILL);  // no destructor runs: the socket file stays
    _exit(2);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  ASSERT_TRUE(fs::exists(SingleInstance::socket_path(runtime_, identifier_)));
  EXPECT_EQ(second_start(), 1);
}

TEST_F(SingleInstanceLock, SomeoneElsesAbstractSocketOfTheOldNameIsIgnored) {
  // Before, the lock was this abstract name, which any local user could bind first.
  std::string name = identifier_ + ".single-instance." + std::to_string(::getuid());
  int squatter = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path + 1, name.data(), name.size());
  auto len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  ASSERT_EQ(::bind(squatter, reinterpret_cast<sockaddr*>(&addr), len), 0);
  ASSERT_EQ(::listen(squatter, 8), 0);
  EXPECT_EQ(second_start(), 1);
  ::close(squatter);
}

TEST_F(SingleInstanceLock, ARuntimeFolderOthersCanWriteInIsNotUsed) {
  fs::permissions(runtime_, fs::perms::all);  // 0777, like /tmp without the sticky bit
  SingleInstance::Role role = SingleInstance::Role::Second;
  auto first = SingleInstance::acquire(identifier_, role);
  ASSERT_TRUE(first) << first.error().text();
  EXPECT_EQ(role, SingleInstance::Role::First);
  EXPECT_FALSE(fs::exists(SingleInstance::socket_path(runtime_, identifier_)));
  fs::path own = home_ / "cache" / identifier_;
  EXPECT_TRUE(fs::exists(SingleInstance::socket_path(own, identifier_)));
  EXPECT_EQ(fs::status(own).permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
  EXPECT_EQ(second_start(), 2);
}

// A runtime folder too deep for a socket path: the socket is still the file beside the lock
// (reached through a short name of its folder), so nobody else's socket can stand in for it.
TEST_F(SingleInstanceLock, DeepFoldersKeepTheSocketBesideTheLock) {
  fs::path deep = runtime_ / std::string(60, 'd') / std::string(60, 'e');
  ASSERT_GE(SingleInstance::socket_path(deep, identifier_).native().size(), sizeof(sockaddr_un::sun_path));
  fs::create_directories(deep);
  fs::permissions(deep, fs::perms::owner_all);
  setenv("XDG_RUNTIME_DIR", deep.c_str(), 1);

  // Someone else binds the abstract name an older fallback used, before the first start.
  pid_t squatter = -1;
  int ready[2] = {-1, -1};
  if (::getuid() == 0) {
    ASSERT_EQ(pipe(ready), 0);
    squatter = fork();
    if (squatter == 0) {
      if (setgid(65534) != 0 || setuid(65534) != 0) _exit(1);
      std::string name = identifier_ + ".single-instance.0";
      int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un addr{};
      addr.sun_family = AF_UNIX;
      std::memcpy(addr.sun_path + 1, name.data(), name.size());
      auto len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
      if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(fd, 8) != 0) _exit(2);
      (void)!::write(ready[1], "x", 1);
      for (;;) {
        int c = ::accept(fd, nullptr, nullptr);
        if (c >= 0) ::close(c);
      }
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
  }

  {
    SingleInstance::Role role = SingleInstance::Role::Second;
    auto first = SingleInstance::acquire(identifier_, role);
    ASSERT_TRUE(first) << first.error().text();
    ASSERT_EQ(role, SingleInstance::Role::First);
    fs::path sock = SingleInstance::socket_path(deep, identifier_);
    EXPECT_TRUE(fs::is_socket(sock));
    EXPECT_EQ(fs::status(sock).permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
    bool knocked = false;
    (*first)->watch([&] { knocked = true; });
    EXPECT_EQ(second_start(), 2);
    EXPECT_TRUE(pump_until(knocked));
  }
  EXPECT_FALSE(fs::exists(SingleInstance::socket_path(deep, identifier_))) << "the socket goes with the instance";
  EXPECT_EQ(second_start(), 1) << "once the first has ended, a start is first again";

  if (squatter > 0) {
    ::kill(squatter, SIGKILL);
    waitpid(squatter, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
  }
}

}  // namespace
}  // namespace vdh::shell
