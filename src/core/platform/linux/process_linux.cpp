/*
 * Starts and tracks child processes on Linux. Process::spawn hands do_spawn to the single Spawner
 * thread, which forks. The child redirects its streams, changes folder and calls execve, and a
 * close-on-exec report pipe carries its errno back if either step fails. The parent wraps the
 * child in LinuxProcess, which holds the pid, a pidfd used as exit handle and the stdout read end,
 * and reaps the child through wait, try_wait or a background thread in the destructor.
 */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/pidfd.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "platform/process.hpp"

extern char** environ;

namespace vdh::platform {

namespace {

// Children are forked from one thread that lives as long as the process, so a parent-death
// signal fires only when the launcher itself ends (it is tied to the forking thread).
class Spawner {
 public:
  static Spawner& get() {
    // Allocated once and never deleted, so the mutex, condition variable and queue stay valid for
    // the detached thread until the process ends.
    static Spawner* s = new Spawner();
    return *s;
  }
  template <class F>
  auto run(F f) -> decltype(f()) {
    std::packaged_task<decltype(f())()> task(std::move(f));
    auto fut = task.get_future();
    {
      std::lock_guard lock(m_);
      jobs_.emplace_back([&task] { task(); });
    }
    cv_.notify_one();
    return fut.get();
  }

 private:
  Spawner() {
    std::thread([this] {
      for (;;) {
        std::function<void()> job;
        {
          std::unique_lock lock(m_);
          cv_.wait(lock, [&] { return !jobs_.empty(); });
          job = std::move(jobs_.front());
          jobs_.pop_front();
        }
        // Jobs run one at a time outside the lock, so forks never overlap while callers can still
        // queue more.
        job();
      }
    }).detach();
  }
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> jobs_;
};

class LinuxProcess final : public Process {
 public:
  LinuxProcess(pid_t pid, int pidfd, int out) : pid_(pid), pidfd_(pidfd), out_(out) {}
  ~LinuxProcess() override {
    if (!reaped_) {
      // Nobody waits any more: reap in the background so no zombie stays.
      pid_t p = pid_;
      std::thread([p] {
        int st;
        while (waitpid(p, &st, 0) < 0 && errno == EINTR) {
        }
      }).detach();
    }
    if (out_ >= 0) ::close(out_);
    if (pidfd_ >= 0) ::close(pidfd_);
  }
  int pid() const override { return pid_; }
  Waitable stdout_handle() const override { return out_; }
  void close_stdout() override {
    if (out_ >= 0) ::close(out_);
    out_ = -1;
  }
  Waitable exit_handle() const override { return pidfd_; }

  Result<ExitStatus> wait() override {
    // The mutex makes wait, try_wait and kill agree on a single reaping; after it, the stored
    // status is returned again.
    std::lock_guard lock(m_);
    if (reaped_) return status_;
    int st = 0;
    pid_t r;
    while ((r = waitpid(pid_, &st, 0)) < 0 && errno == EINTR) {
    }
    if (r < 0) return fail(Error::io_errno(errno));
    record(st);
    return status_;
  }

  Result<std::optional<ExitStatus>> try_wait() override {
    std::lock_guard lock(m_);
    if (reaped_) return std::optional<ExitStatus>(status_);
    int st = 0;
    pid_t r = waitpid(pid_, &st, WNOHANG);
    if (r < 0) return fail(Error::io_errno(errno));
    if (r == 0) return std::optional<ExitStatus>{};
    record(st);
    return std::optional<ExitStatus>(status_);
  }

  void kill() override {
    std::lock_guard lock(m_);
    // Once reaped, the pid may belong to another process, so no signal is sent; the pidfd names
    // only this child, and plain kill is used only when pidfd_open failed.
    if (reaped_) return;
    if (pidfd_ >= 0) {
      syscall(SYS_pidfd_send_signal, pidfd_, SIGKILL, nullptr, 0);
    } else {
      ::kill(pid_, SIGKILL);
    }
  }

 private:
  void record(int st) {
    // exit(3) records code 3, and death by SIGKILL records signal 9; any other status leaves
    // status_ as it was.
    reaped_ = true;
    if (WIFEXITED(st)) {
      status_.code = WEXITSTATUS(st);
    } else if (WIFSIGNALED(st)) {
      status_.signal = WTERMSIG(st);
    }
  }
  std::mutex m_;
  pid_t pid_;
  int pidfd_;
  int out_;
  bool reaped_ = false;
  ExitStatus status_;
};

// The char* vectors point into the string vectors, so a Prepared must outlive execve; it is built
// before fork, so the child does no allocating.
struct Prepared {
  std::string program;
  std::vector<std::string> argv_s;
  std::vector<std::string> envp_s;
  std::vector<char*> argv;
  std::vector<char*> envp;
};

Prepared prepare(const ProcessSpec& spec) {
  Prepared p;
  p.program = spec.program.string();
  p.argv_s.push_back(p.program);
  for (const auto& a : spec.args) p.argv_s.push_back(a);
  // Inherited entries named in spec.env are dropped and the spec's values appended: inherited
  // PATH=/usr/bin with spec PATH=/opt/bin leaves only PATH=/opt/bin, at the end.
  for (char** e = environ; e && *e; ++e) {
    std::string_view kv(*e);
    auto eq = kv.find('=');
    std::string_view k = kv.substr(0, eq);
    bool replaced = false;
    for (const auto& [name, value] : spec.env)
      if (name == k) replaced = true;
    if (!replaced) p.envp_s.emplace_back(kv);
  }
  for (const auto& [name, value] : spec.env) p.envp_s.push_back(name + "=" + value);
  // Pointers are taken only after both string vectors are complete, since growing a vector can
  // move its strings.
  for (auto& s : p.argv_s) p.argv.push_back(s.data());
  p.argv.push_back(nullptr);
  for (auto& s : p.envp_s) p.envp.push_back(s.data());
  p.envp.push_back(nullptr);
  return p;
}

Result<std::unique_ptr<Process>> do_spawn(const ProcessSpec& spec) {
  Prepared p = prepare(spec);
  std::string cwd = spec.cwd.string();
  int out[2] = {-1, -1};
  if (spec.pipe_stdout && pipe2(out, O_CLOEXEC) < 0) return fail(Error::io_errno(errno));
  int err_fd = -1;
  if (spec.stderr_file && !spec.stderr_to_stdout) {
    err_fd = ::open(spec.stderr_file->c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (err_fd < 0) {
      int e = errno;
      if (out[0] >= 0) ::close(out[0]), ::close(out[1]);
      return fail(Error::io_errno(e));
    }
  }
  // The report pipe is close-on-exec: a successful execve closes the child's end, so the parent
  // reads end of file, while a failed chdir or execve writes errno into it first.
  int report[2];
  if (pipe2(report, O_CLOEXEC) < 0) {
    int e = errno;
    if (out[0] >= 0) ::close(out[0]), ::close(out[1]);
    if (err_fd >= 0) ::close(err_fd);
    return fail(Error::io_errno(e));
  }
  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid == 0) {
    // Child: only async-signal-safe calls from here on.
    if (spec.die_with_launcher) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      // If the launcher ended before prctl took effect, the parent is already a different process
      // and the child stops.
      if (getppid() != parent) _exit(127);
    }
    sigset_t none;
    sigemptyset(&none);
    // The signal mask inherited from the spawner thread is cleared for the new program.
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (spec.stdin_null) {
      int n = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
      if (n >= 0) dup2(n, 0);
    }
    if (out[1] >= 0) dup2(out[1], 1);
    // stderr follows stdout only when stdout is piped; otherwise the stderr file, if any, is used.
    if (spec.stderr_to_stdout && out[1] >= 0) {
      dup2(out[1], 2);
    } else if (err_fd >= 0) {
      dup2(err_fd, 2);
    }
    if (!cwd.empty() && chdir(cwd.c_str()) < 0) {
      int e = errno;
      (void)!write(report[1], &e, sizeof e);
      _exit(127);
    }
    execve(p.program.c_str(), p.argv.data(), p.envp.data());
    int e = errno;
    (void)!write(report[1], &e, sizeof e);
    _exit(127);
  }
  int fork_errno = errno;
  ::close(report[1]);
  if (out[1] >= 0) ::close(out[1]);
  if (err_fd >= 0) ::close(err_fd);
  if (pid < 0) {
    ::close(report[0]);
    if (out[0] >= 0) ::close(out[0]);
    return fail(Error::io_errno(fork_errno));
  }
  int child_errno = 0;
  ssize_t n;
  while ((n = read(report[0], &child_errno, sizeof child_errno)) < 0 && errno == EINTR) {
  }
  ::close(report[0]);
  // A full errno means chdir or execve failed; the child has already exited with 127 and is reaped
  // here.
  if (n == sizeof child_errno) {
    int st;
    waitpid(pid, &st, 0);
    if (out[0] >= 0) ::close(out[0]);
    return fail(Error::io_errno(child_errno));
  }
  // If pidfd_open fails, the -1 is kNoWaitable, so wait_readable skips the exit handle and kill
  // falls back to the pid.
  int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (pidfd >= 0) fcntl(pidfd, F_SETFD, FD_CLOEXEC);
  return std::unique_ptr<Process>(new LinuxProcess(pid, pidfd, out[0]));
}

}  // namespace

Result<std::unique_ptr<Process>> Process::spawn(const ProcessSpec& spec) {
  // Forking on the spawner thread ties the parent-death signal to a thread that never ends.
  return Spawner::get().run([&] { return do_spawn(spec); });
}

Result<void> spawn_detached(const std::filesystem::path& program, const std::vector<std::string>& args) {
  ProcessSpec spec;
  spec.program = program;
  spec.args = args;
  auto child = Process::spawn(spec);
  if (!child) return fail(child.error());
  return {};  // the destructor reaps it in the background
}

Result<std::size_t> read_output(Waitable out, char* buffer, std::size_t size) {
  for (;;) {
    // 0 means end of file, once every writer of the pipe has closed it.
    ssize_t n = ::read(static_cast<int>(out), buffer, size);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return fail(Error::io_errno(errno));
  }
}

Result<std::filesystem::path> system_program(std::string_view name) {
  // Always /usr/bin/name, with no check that it exists.
  return std::filesystem::path("/usr/bin") / name;
}

std::optional<std::filesystem::path> find_in_path(std::string_view name) {
  const char* path = std::getenv("PATH");
  std::string_view rest = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
  while (!rest.empty()) {
    auto colon = rest.find(':');
    std::string_view dir = rest.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
    // Empty and relative entries are skipped: "bin::/usr/bin" checks only /usr/bin.
    if (dir.empty() || dir.front() != '/') continue;
    std::filesystem::path candidate = std::filesystem::path(dir) / name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

Result<void> open_with_system(const std::string& target) {
  // xdg-open takes the target as its one argument; no shell sees it.
  auto opener = find_in_path("xdg-open");
  if (!opener) return fail(Error::io_errno(ENOENT));
  return spawn_detached(*opener, {target});
}

}  // namespace vdh::platform
