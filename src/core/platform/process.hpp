#pragma once
// Child processes: arguments as a list (never a shell), optional piped standard output,
// standard error to a file, a pollable exit handle, kill.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/fd_wait.hpp"
#include "util/error.hpp"

namespace vdh::platform {

struct ProcessSpec {
  std::filesystem::path program;
  std::vector<std::string> args;  // without the program itself
  std::filesystem::path cwd;      // empty = inherit
  std::vector<std::pair<std::string, std::string>> env;  // added to / replacing the parent's
  bool pipe_stdout = false;
  bool stderr_to_stdout = false;             // merge into the stdout pipe
  std::optional<std::filesystem::path> stderr_file;  // appended to; ignored when merged
  bool stdin_null = true;
  // The child is killed when the launcher ends, however it ends.
  bool die_with_launcher = false;
};

struct ExitStatus {
  std::optional<int> code;  // nullopt when ended by a signal
  int signal = 0;
};

class Process {
 public:
  static Result<std::unique_ptr<Process>> spawn(const ProcessSpec& spec);
  virtual ~Process() = default;

  virtual int pid() const = 0;
  // Read end of the piped standard output, or kNoWaitable; owned by the Process.
  virtual Waitable stdout_handle() const = 0;
  // Closes and forgets the read end (after the reader is done with it).
  virtual void close_stdout() = 0;
  // Ready when the child ends (a pidfd on Linux, the process handle on Windows), or kNoWaitable.
  virtual Waitable exit_handle() const = 0;
  // Blocks until the child ends.
  virtual Result<ExitStatus> wait() = 0;
  // Non-blocking: the status once ended.
  virtual Result<std::optional<ExitStatus>> try_wait() = 0;
  virtual void kill() = 0;
};

// Reads up to `size` bytes from a child's piped output (stdout_handle); blocks; 0 at its end.
Result<std::size_t> read_output(Waitable out, char* buffer, std::size_t size);

// Starts a program with one argument and does not watch it (the system opener).
Result<void> spawn_detached(const std::filesystem::path& program, const std::vector<std::string>& args);

// A program of the operating system's own folder (System32 on Windows, /usr/bin elsewhere),
// never one found on PATH.
Result<std::filesystem::path> system_program(std::string_view name);

// The first executable of this name on PATH.
std::optional<std::filesystem::path> find_in_path(std::string_view name);

// The system opener for pages, mail forms and folders.
Result<void> open_with_system(const std::string& target);

}  // namespace vdh::platform
