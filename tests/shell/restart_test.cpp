// restart() replaces the process with a fresh start of the same program and arguments, which
// must find itself the first instance again. The program here is this test binary, told by
// its arguments to run only the marker test.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include "fakes/test_support.hpp"
#include "gtk/gtk_shell.hpp"
#include "gtk/single_instance.hpp"

namespace vdh::shell {
namespace {

TEST(Restart, StartsTheSameProgramAgainWithItsArguments) {
  fakes::TempDir dir;
  auto marker = dir / "restarted";
  std::string identifier = "net.vardenholt.test.restart." + std::to_string(getpid());
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setenv("VDH_RESTART_MARKER", marker.c_str(), 1);
    setenv("VDH_RESTART_IDENTIFIER", identifier.c_str(), 1);
    SingleInstance::Role role;
    auto instance = SingleInstance::acquire(identifier, role);
    if (!instance || role != SingleInstance::Role::First) _exit(4);
    GtkShell shell(std::make_shared<const Settings>(Settings::defaults()),
                   {"vdh_shell_tests", "--gtest_filter=RestartMarker.*"});
    shell.restart();
    _exit(3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(fakes::read_file(marker), "restarted as the first instance");
}

TEST(RestartMarker, WrittenByTheRestartedProgram) {
  const char* marker = std::getenv("VDH_RESTART_MARKER");
  if (!marker) GTEST_SKIP() << "runs only inside the restart test";
  SingleInstance::Role role = SingleInstance::Role::Second;
  auto instance = SingleInstance::acquire(std::getenv("VDH_RESTART_IDENTIFIER"), role);
  ASSERT_TRUE(instance) << instance.error().text();
  fakes::write_file(marker, role == SingleInstance::Role::First ? "restarted as the first instance"
                                                                : "restarted as a second instance");
}

}  // namespace
}  // namespace vdh::shell
