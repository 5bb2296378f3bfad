// restart() replaces the process with a fresh start of the same program and arguments, which
// must find itself the first instance again. The program here is this test binary, told by
// its arguments to run only the marker test.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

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

// After an update has renamed a new file over the program, a restart must run that file and
// not the image still in memory. The program here is a copy of this test binary that
// replaces itself with a script before it restarts.
TEST(Restart, RunsTheFileNowAtTheProgramsPath) {
  fakes::TempDir dir;
  auto program = dir / "vdh-launcher";
  std::filesystem::copy_file("/proc/self/exe", program);
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  auto marker = dir / "restarted";
  std::string identifier = "net.vardenholt.test.restart-replaced." + std::to_string(getpid());
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setenv("VDH_RESTART_MARKER", marker.c_str(), 1);
    setenv("VDH_RESTART_IDENTIFIER", identifier.c_str(), 1);
    setenv("VDH_RESTART_PROGRAM", program.c_str(), 1);
    const char* args[] = {program.c_str(), "--gtest_filter=RestartReplaced.*", nullptr};
    execv(program.c_str(), const_cast<char* const*>(args));
    _exit(5);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(fakes::read_file(marker), "the new program");
}

TEST(RestartReplaced, ReplacesItselfAndRestarts) {
  const char* program = std::getenv("VDH_RESTART_PROGRAM");
  if (!program) GTEST_SKIP() << "runs only inside the restart test";
  unsetenv("VDH_RESTART_PROGRAM");
  GtkShell shell(std::make_shared<const Settings>(Settings::defaults()),
                 {program, "--gtest_filter=RestartMarker.*"});
  std::string fresh = std::string(program) + ".new";
  fakes::write_file(fresh, "#!/bin/sh\nprintf 'the new program' > \"$VDH_RESTART_MARKER\"\n");
  std::filesystem::permissions(fresh, std::filesystem::perms::owner_all);
  std::filesystem::rename(fresh, program);
  shell.restart();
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
