// Child processes on Windows: CreateProcessW with only the named handles inherited, each
// child in a job so that ending it ends its whole tree.
#include <windows.h>

#include <cwchar>
#include <cwctype>
#include <mutex>

#include "platform/process.hpp"
#include "platform/windows/command_line.hpp"
#include "platform/windows/win_text.hpp"

namespace vdh::platform {

namespace {

// Jobs of children that must end with the launcher: kept open until the launcher ends,
// whose closing them ends the children (JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE).
void keep_until_exit(HANDLE job) {
  static std::mutex m;
  static auto* kept = new std::vector<HANDLE>();
  std::lock_guard lock(m);
  kept->push_back(job);
}

class WindowsProcess final : public Process {
 public:
  WindowsProcess(HANDLE process, HANDLE job, HANDLE out, DWORD pid, bool job_outlives)
      : process_(process), job_(job), out_(out), pid_(pid), job_outlives_(job_outlives) {}
  ~WindowsProcess() override {
    if (job_outlives_) keep_until_exit(job_.release());
  }

  int pid() const override { return static_cast<int>(pid_); }
  Waitable stdout_handle() const override {
    return out_ ? reinterpret_cast<Waitable>(out_.get()) : kNoWaitable;
  }
  void close_stdout() override { out_.reset(); }
  Waitable exit_handle() const override { return reinterpret_cast<Waitable>(process_.get()); }

  Result<ExitStatus> wait() override {
    if (WaitForSingleObject(process_.get(), INFINITE) == WAIT_FAILED) return fail(win::last_error());
    return status();
  }

  Result<std::optional<ExitStatus>> try_wait() override {
    DWORD w = WaitForSingleObject(process_.get(), 0);
    if (w == WAIT_FAILED) return fail(win::last_error());
    if (w == WAIT_TIMEOUT) return std::optional<ExitStatus>{};
    auto st = status();
    if (!st) return fail(st.error());
    return std::optional<ExitStatus>(*st);
  }

  void kill() override {
    std::lock_guard lock(m_);
    if (WaitForSingleObject(process_.get(), 0) == WAIT_OBJECT_0) return;
    killed_ = true;
    // The job holds the child and everything it started.
    if (!job_ || !TerminateJobObject(job_.get(), 1)) TerminateProcess(process_.get(), 1);
  }

 private:
  Result<ExitStatus> status() {
    DWORD code = 0;
    if (!GetExitCodeProcess(process_.get(), &code)) return fail(win::last_error());
    std::lock_guard lock(m_);
    ExitStatus st;
    if (killed_) {
      st.signal = 9;  // the counterpart of SIGKILL: no exit code of the child's own
    } else {
      st.code = static_cast<int>(code);
    }
    return st;
  }

  std::mutex m_;
  win::Handle process_;
  win::Handle job_;
  win::Handle out_;
  DWORD pid_;
  bool job_outlives_;
  bool killed_ = false;
};

// The parent's environment with the child's own names added or replaced (names compare without case).
std::wstring environment_block(const std::vector<std::pair<std::string, std::string>>& changes) {
  std::vector<std::wstring> names, values;
  for (const auto& [k, v] : changes) {
    names.push_back(win::widen(k));
    values.push_back(win::widen(v));
  }
  std::wstring block;
  if (LPWCH env = GetEnvironmentStringsW()) {
    for (const wchar_t* e = env; *e; e += std::wcslen(e) + 1) {
      std::wstring_view kv(e);
      // Entries such as "=C:=C:\x" start with '='; their name runs to the second one.
      auto eq = kv.find(L'=', 1);
      std::wstring_view k = kv.substr(0, eq);
      bool replaced = false;
      for (const auto& n : names)
        if (n.size() == k.size() && _wcsnicmp(n.c_str(), k.data(), k.size()) == 0) replaced = true;
      if (!replaced) block.append(kv).push_back(L'\0');
    }
    FreeEnvironmentStringsW(env);
  }
  for (std::size_t i = 0; i < names.size(); ++i) block.append(names[i] + L"=" + values[i]).push_back(L'\0');
  block.push_back(L'\0');
  return block;
}

// An inheritable copy of one of this process's standard handles, or none.
win::Handle inheritable_copy(DWORD which) {
  HANDLE h = GetStdHandle(which);
  if (!h || h == INVALID_HANDLE_VALUE) return {};
  HANDLE copy = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS)) return {};
  return win::Handle(copy);
}

win::Handle open_inheritable(const std::wstring& name, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  return win::Handle(CreateFileW(name.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &sa,
                                 disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
}

struct Started {
  win::Handle process;
  win::Handle thread;
  DWORD pid = 0;
};

// Starts the child suspended with exactly `inherit` inherited.
Result<Started> create(const ProcessSpec& spec, std::vector<HANDLE> inherit, HANDLE in, HANDLE out, HANDLE err,
                       DWORD extra_flags) {
  std::wstring program = spec.program.native();
  std::wstring cmd = windows_command_line(program, spec.args);
  std::wstring env = environment_block(spec.env);
  std::wstring cwd = spec.cwd.empty() ? std::wstring() : spec.cwd.native();

  STARTUPINFOEXW si{};
  si.StartupInfo.cb = sizeof si;
  si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  si.StartupInfo.hStdInput = in;
  si.StartupInfo.hStdOutput = out;
  si.StartupInfo.hStdError = err;
  std::vector<char> attr_storage;
  LPPROC_THREAD_ATTRIBUTE_LIST attrs = nullptr;
  std::erase(inherit, nullptr);
  if (!inherit.empty()) {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    attr_storage.resize(size);
    attrs = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attr_storage.data());
    if (!InitializeProcThreadAttributeList(attrs, 1, 0, &size)) return fail(win::last_error());
    if (!UpdateProcThreadAttribute(attrs, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherit.data(),
                                   inherit.size() * sizeof(HANDLE), nullptr, nullptr)) {
      DeleteProcThreadAttributeList(attrs);
      return fail(win::last_error());
    }
    si.lpAttributeList = attrs;
  }
  PROCESS_INFORMATION pi{};
  BOOL ok = CreateProcessW(program.c_str(), cmd.data(), nullptr, nullptr, inherit.empty() ? FALSE : TRUE,
                           CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT | CREATE_NO_WINDOW | extra_flags,
                           env.data(), cwd.empty() ? nullptr : cwd.c_str(), &si.StartupInfo, &pi);
  DWORD e = GetLastError();
  if (attrs) DeleteProcThreadAttributeList(attrs);
  if (!ok) return fail(win::error_from(e));
  Started s;
  s.process.reset(pi.hProcess);
  s.thread.reset(pi.hThread);
  s.pid = pi.dwProcessId;
  return s;
}

}  // namespace

Result<std::unique_ptr<Process>> Process::spawn(const ProcessSpec& spec) {
  win::Handle in, out_read, out_write, err;
  if (spec.stdin_null) {
    in = open_inheritable(L"NUL", GENERIC_READ, OPEN_EXISTING);
  } else {
    in = inheritable_copy(STD_INPUT_HANDLE);
  }
  if (spec.pipe_stdout) {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE r = nullptr, w = nullptr;
    if (!CreatePipe(&r, &w, &sa, 64 * 1024)) return fail(win::last_error());
    out_read.reset(r);
    out_write.reset(w);
    // Only the child's end is inherited.
    SetHandleInformation(r, HANDLE_FLAG_INHERIT, 0);
  } else {
    out_write = inheritable_copy(STD_OUTPUT_HANDLE);
  }
  if (spec.stderr_to_stdout && spec.pipe_stdout) {
    // the same handle serves both
  } else if (spec.stderr_file) {
    err = open_inheritable(win::verbatim(*spec.stderr_file), FILE_APPEND_DATA, OPEN_ALWAYS);
    if (!err) return fail(win::last_error());
  } else {
    err = inheritable_copy(STD_ERROR_HANDLE);
  }
  HANDLE err_handle = spec.stderr_to_stdout && spec.pipe_stdout ? out_write.get() : err.get();

  // Every child gets a job: kill() then ends its tree. A child that must end with the
  // launcher is in a job that ends when its last handle, held until exit, closes.
  win::Handle job(CreateJobObjectW(nullptr, nullptr));
  if (!job) return fail(win::last_error());
  if (spec.die_with_launcher) {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits))
      return fail(win::last_error());
  }
  auto started = create(spec, {in.get(), out_write.get(), err.get()}, in.get(), out_write.get(), err_handle,
                        CREATE_SUSPENDED);
  if (!started) return fail(started.error());
  if (!AssignProcessToJobObject(job.get(), started->process.get())) {
    // Without its job the child could outlive a stop; it never runs.
    DWORD e = GetLastError();
    TerminateProcess(started->process.get(), 1);
    return fail(win::error_from(e));
  }
  ResumeThread(started->thread.get());
  return std::unique_ptr<Process>(new WindowsProcess(started->process.release(), job.release(), out_read.release(),
                                                     started->pid, spec.die_with_launcher));
}

Result<std::size_t> read_output(Waitable out, char* buffer, std::size_t size) {
  if (out == kNoWaitable) return fail(win::error_from(ERROR_INVALID_HANDLE));
  DWORD n = 0;
  DWORD want = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
  if (!ReadFile(reinterpret_cast<HANDLE>(out), buffer, want, &n, nullptr)) {
    DWORD e = GetLastError();
    if (e == ERROR_BROKEN_PIPE || e == ERROR_HANDLE_EOF) return 0;
    return fail(win::error_from(e));
  }
  return n;
}

Result<void> spawn_detached(const std::filesystem::path& program, const std::vector<std::string>& args) {
  ProcessSpec spec;
  spec.program = program;
  spec.args = args;
  win::Handle in = open_inheritable(L"NUL", GENERIC_READ, OPEN_EXISTING);
  auto started = create(spec, {in.get()}, in.get(), nullptr, nullptr, 0);
  if (!started) return fail(started.error());
  return {};  // both handles close here; the child is never watched
}

Result<std::filesystem::path> system_program(std::string_view name) {
  wchar_t system[MAX_PATH];
  UINT n = GetSystemDirectoryW(system, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return fail(win::last_error());
  return std::filesystem::path(std::wstring(system, n)) / win::widen(name);
}

std::optional<std::filesystem::path> find_in_path(std::string_view name) {
  const wchar_t* path = _wgetenv(L"PATH");
  std::wstring_view rest = path ? path : L"";
  std::wstring wanted = win::widen(name);
  std::vector<std::wstring> names{wanted};
  if (std::filesystem::path(wanted).extension().empty()) names.push_back(wanted + L".exe");
  while (!rest.empty()) {
    auto semi = rest.find(L';');
    std::wstring_view dir = rest.substr(0, semi);
    rest = semi == std::wstring_view::npos ? std::wstring_view{} : rest.substr(semi + 1);
    std::filesystem::path folder(dir);
    // Only absolute folders: a relative entry would depend on the current folder.
    if (dir.empty() || !folder.is_absolute()) continue;
    for (const auto& n : names) {
      std::filesystem::path candidate = folder / n;
      DWORD attrs = GetFileAttributesW(candidate.c_str());
      if (attrs != INVALID_FILE_ATTRIBUTES && !(attrs & FILE_ATTRIBUTE_DIRECTORY)) return candidate;
    }
  }
  return std::nullopt;
}

Result<void> open_with_system(const std::string& target) {
  // The file explorer with the target as its one argument: it opens folders itself and
  // hands addresses to the default browser or mail program. No shell sees the text.
  wchar_t windows[MAX_PATH];
  UINT n = GetWindowsDirectoryW(windows, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return fail(win::last_error());
  return spawn_detached(std::filesystem::path(windows) / L"explorer.exe", {target});
}

}  // namespace vdh::platform
