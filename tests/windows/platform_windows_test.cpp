// The Windows side of the platform layer against the real system calls (run under Wine).
// The program is its own helper child: "child <role> ..." runs one role instead of the tests.
#include <windows.h>
#include <shellapi.h>
#include <wincrypt.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/c_file.hpp"
#include "platform/credential_store.hpp"
#include "platform/fd_wait.hpp"
#include "platform/ipc_socket.hpp"
#include "platform/new_file.hpp"
#include "platform/paths.hpp"
#include "platform/process.hpp"
#include "platform/tree.hpp"
#include "platform/trust_store.hpp"
#include "win_support.hpp"
#include "platform/windows/command_line.hpp"
#include "platform/windows/win_text.hpp"
#include "update/self_install.hpp"

namespace fs = std::filesystem;
using namespace vdh;
using namespace std::chrono_literals;

namespace {

using wintest::self_exe;

struct TempDir : wintest::TempDir {
  TempDir() : wintest::TempDir("vdh-win-") {}
};

// Runs the program, by default this test binary, with "child" put before the arguments so that
// main hands it to child_main. When out is given, stdout is piped and read to the end before wait,
// so a child whose output fills the pipe never blocks while the parent waits.
Result<platform::ExitStatus> run_child(const std::vector<std::string>& args, std::string* out = nullptr,
                                       const fs::path& program = self_exe()) {
  platform::ProcessSpec spec;
  spec.program = program;
  spec.args = {"child"};
  spec.args.insert(spec.args.end(), args.begin(), args.end());
  // The pipe is made only for a caller that wants the output; otherwise the child keeps the
  // parent's stdout.
  spec.pipe_stdout = out != nullptr;
  auto child = platform::Process::spawn(spec);
  if (!child) return fail(child.error());
  if (out) {
    char buf[4096];
    for (;;) {
      auto n = platform::read_output((*child)->stdout_handle(), buf, sizeof buf);
      // A read error ends the loop the same way as zero bytes, which is what the closed write end
      // of the pipe gives, so output read so far is kept and the exit status still decides.
      if (!n || *n == 0) break;
      out->append(buf, *n);
    }
  }
  // A failed spawn has already returned its error through fail; from here the result is the
  // child's exit status.
  return (*child)->wait();
}

// A missing file gives an empty string, because the failed stream yields an empty range; the
// polling loops rely on this to mean "not written yet".
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// ---- credential store -------------------------------------------------------------------

constexpr const char* kService = "vdh-launcher-windows-test";

TEST(CredentialManager, AnEntryWrittenByOneProcessIsReadAndRemovedByAnother) {
  auto store = platform::system_credential_store();
  // Cleared first, so that an entry left by an earlier run cannot satisfy the read below.
  ASSERT_TRUE(store->remove(kService, "two-processes"));
  // The value holds non-ASCII UTF-8 bytes, so the child's write and the parent's read must agree
  // on the text encoding, not only share the store.
  auto wrote = run_child({"cred-write", "two-processes", "token-\xc3\xa9-1"});
  ASSERT_TRUE(wrote && wrote->code == 0);
  auto got = store->read(kService, "two-processes");
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, std::optional<std::string>("token-\xc3\xa9-1"));

  // Replaced, not added beside.
  ASSERT_TRUE(store->write(kService, "two-processes", "token-2"));
  std::string seen;
  ASSERT_TRUE(run_child({"cred-read", "two-processes"}, &seen));
  EXPECT_EQ(seen, "token-2");

  ASSERT_TRUE(store->remove(kService, "two-processes"));
  // Removing an entry that is already gone must still return success.
  EXPECT_TRUE(store->remove(kService, "two-processes")) << "removing nothing succeeds";
  seen.clear();
  ASSERT_TRUE(run_child({"cred-read", "two-processes"}, &seen));
  EXPECT_EQ(seen, "<none>");
}

TEST(CredentialManager, KeepsTheWindowsSizeLimitItself) {
  auto store = platform::system_credential_store();
  // Wine's own store refuses far below Windows' limit, so the kept secret is a token's size.
  const std::string at_limit(500, 'a');
  // A 500-byte secret is below both stores' limits, so this write must succeed.
  auto kept = store->write(kService, "limit", at_limit);
  ASSERT_TRUE(kept) << kept.error().text();
  EXPECT_EQ(store->read(kService, "limit").value(), at_limit);
  // 2561 bytes is one past 2560, so the refusal must come from the store's own size check,
  // reported as ErrorKind::Credential.
  auto over = store->write(kService, "limit", std::string(2561, 'b'));
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().kind(), ErrorKind::Credential);
  EXPECT_EQ(store->read(kService, "limit").value(), at_limit) << "a refused secret leaves the old one";
  ASSERT_TRUE(store->remove(kService, "limit"));
}

// ---- processes --------------------------------------------------------------------------

TEST(WindowsProcess, ArgumentsArriveUnchanged) {
  // Each argument is a quoting case: spaces, an empty string, inner quotes, trailing backslashes
  // that would escape a closing quote, runs of backslashes before a quote, a tab, non-ASCII text,
  // and percent or shell characters that must pass through as plain text.
  const std::vector<std::string> args = {
      "plain", "with space", "", "quote\"inside", "trailing\\", "trailing space\\", "\\\\server\\share\\",
      "back\\\\\"quote", "tab\there", "\xc3\xa9t\xc3\xa9 \xe2\x9c\x93", "%PATH%", "a&b|c>d", "\"", "\\\"",
  };
  // The quoting as CommandLineToArgvW reads it back.
  std::wstring line = platform::windows_command_line(L"C:\\p q\\x.exe", args);
  int argc = 0;
  // CommandLineToArgvW allocates the array with LocalAlloc, so it is freed with LocalFree below.
  LPWSTR* argv = CommandLineToArgvW(line.c_str(), &argc);
  ASSERT_NE(argv, nullptr);
  // One more than the argument count for the program name; an empty argument has to be quoted or
  // it would vanish and shorten argc.
  ASSERT_EQ(argc, static_cast<int>(args.size()) + 1);
  EXPECT_EQ(std::wstring(argv[0]), L"C:\\p q\\x.exe");
  for (std::size_t i = 0; i < args.size(); ++i) EXPECT_EQ(platform::win::narrow(argv[i + 1]), args[i]) << i;
  LocalFree(argv);

  // And through a real child, whose C runtime parses its own command line.
  std::vector<std::string> child_args{"echo-args"};
  // The echo-args role prints each argument after the role inside brackets, so an empty argument
  // shows as "[]" and trailing spaces stay visible.
  child_args.insert(child_args.end(), args.begin(), args.end());
  std::string out;
  auto st = run_child(child_args, &out);
  ASSERT_TRUE(st);
  EXPECT_EQ(st->code, 0);
  std::string expected;
  for (const auto& a : args) expected += "[" + a + "]\n";
  EXPECT_EQ(out, expected);
}

TEST(WindowsProcess, EnvironmentCurrentFolderExitCodeAndStderrFile) {
  TempDir dir;
  platform::ProcessSpec spec;
  spec.program = self_exe();
  spec.args = {"child", "env-cwd", "VDH_TEST_VALUE"};
  // The child reads the variable with the wide-character call and prints it as UTF-8, so the
  // non-ASCII bytes come back equal only if the environment carried them whole.
  spec.env = {{"VDH_TEST_VALUE", "v\xc3\xa9"}, {"path", (fs::path(getenv("SystemRoot")) / "system32").string()}};
  spec.cwd = dir.path;
  spec.pipe_stdout = true;
  // Stderr goes to a file while stdout is a pipe, so both redirections are tested in one spawn.
  spec.stderr_file = dir.path / "err.log";
  auto child = platform::Process::spawn(spec);
  ASSERT_TRUE(child) << child.error().text();
  std::string out;
  char buf[1024];
  for (;;) {
    auto n = platform::read_output((*child)->stdout_handle(), buf, sizeof buf);
    // Unlike run_child, a read error here fails the test instead of ending the output early.
    ASSERT_TRUE(n);
    if (*n == 0) break;
    out.append(buf, *n);
  }
  auto st = (*child)->wait();
  ASSERT_TRUE(st);
  // The env-cwd role always returns 7, so this checks that the exit code is passed through
  // unchanged.
  EXPECT_EQ(st->code, 7);
  // The child prints fs::current_path() as it sees it, so the expected folder is the canonical
  // form of dir.path.
  EXPECT_EQ(out, "v\xc3\xa9\n" + platform::utf8_path(fs::canonical(dir.path)) + "\n");
  EXPECT_EQ(read_file(dir.path / "err.log"), "to stderr\n");
}

TEST(WindowsProcess, OnlyTheNamedHandlesAreInherited) {
  TempDir dir;
  // An inheritable file handle of the parent's: a child that got it would write through it.
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  fs::path leak = dir.path / "leak.txt";
  platform::win::Handle stray(CreateFileW(leak.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                                          CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(stray);
  std::string out;
  // The handle's numeric value is passed as decimal text; the write-handle role turns it back into
  // a HANDLE and writes "leaked", which lands in leak.txt only if the child inherited that handle.
  auto st = run_child({"write-handle", std::to_string(reinterpret_cast<std::uintptr_t>(stray.get()))}, &out);
  ASSERT_TRUE(st);
  stray.reset();
  // CREATE_ALWAYS left the file empty, so any byte in it came from the child.
  EXPECT_EQ(read_file(leak), "") << "an inheritable handle of the parent reached the child";
}

TEST(WindowsProcess, KillEndsTheChildsWholeTree) {
  TempDir dir;
  platform::ProcessSpec spec;
  spec.program = self_exe();
  // The spawn-grandchild role starts a second sleeping copy of this program and writes its pid and
  // a newline to this file.
  spec.args = {"child", "spawn-grandchild", platform::utf8_path(dir.path / "grandchild.pid")};
  auto child = platform::Process::spawn(spec);
  ASSERT_TRUE(child) << child.error().text();
  DWORD grandchild = 0;
  // Polls at most 300 times at 50 ms, about 15 seconds; only text ending in the newline is parsed,
  // since the file can be read halfway through its write.
  for (int i = 0; i < 300 && grandchild == 0; ++i) {
    std::this_thread::sleep_for(50ms);
    std::string text = read_file(dir.path / "grandchild.pid");
    if (!text.empty() && text.back() == '\n') grandchild = static_cast<DWORD>(std::stoul(text));
  }
  ASSERT_NE(grandchild, 0u);
  // Opened before the kill, so the handle keeps referring to this process and can be waited on
  // after it ends.
  platform::win::Handle g(OpenProcess(SYNCHRONIZE, FALSE, grandchild));
  ASSERT_TRUE(g);
  // A zero timeout only tests the state: the grandchild must still be running before the kill.
  EXPECT_EQ(WaitForSingleObject(g.get(), 0), static_cast<DWORD>(WAIT_TIMEOUT));

  (*child)->kill();
  auto st = (*child)->wait();
  ASSERT_TRUE(st);
  // A killed child has no code of its own, so the status holds an empty optional instead of a
  // number.
  EXPECT_FALSE(st->code.has_value()) << "a killed child reports no exit code of its own";
  // The kill has to reach the grandchild too; up to 20 seconds is allowed for it to end.
  EXPECT_EQ(WaitForSingleObject(g.get(), 20000), static_cast<DWORD>(WAIT_OBJECT_0)) << "the grandchild survived";
}

TEST(WindowsProcess, TheWatcherWaitsOnTheExitAndAWakeUp) {
  auto wake = platform::WakeFd::create();
  ASSERT_TRUE(wake);
  platform::ProcessSpec spec;
  spec.program = self_exe();
  spec.args = {"child", "sleep", "60000"};
  auto child = platform::Process::spawn(spec);
  ASSERT_TRUE(child);
  // The flags come back in the order the handles were given; with the child asleep for 60 seconds
  // and no wake-up sent, both stay false after 100 ms.
  auto idle = platform::wait_readable({(*child)->exit_handle(), (*wake)->handle()}, 100ms);
  ASSERT_TRUE(idle);
  EXPECT_EQ(*idle, (std::vector<bool>{false, false}));

  // Woken from another thread after 100 ms, so the wait below has to notice a wake-up sent while
  // it is already blocked.
  std::thread waker([&] {
    std::this_thread::sleep_for(100ms);
    (*wake)->wake();
  });
  // The kNoWaitable entry holds its place in the list and always reports false.
  auto woken = platform::wait_readable({(*child)->exit_handle(), (*wake)->handle(), platform::kNoWaitable});
  // Joined before any ASSERT, because an ASSERT returns from the test and destroying a joinable
  // std::thread ends the program.
  waker.join();
  ASSERT_TRUE(woken);
  EXPECT_EQ(*woken, (std::vector<bool>{false, true, false}));

  (*child)->kill();
  auto ended = platform::wait_readable({(*child)->exit_handle()}, 20s);
  ASSERT_TRUE(ended);
  EXPECT_EQ(*ended, (std::vector<bool>{true}));
  // Once the exit handle is signalled, try_wait must have a status ready instead of an empty
  // result.
  auto st = (*child)->try_wait();
  ASSERT_TRUE(st && st->has_value());
}

TEST(WindowsProcess, AMissingProgramFailsToStart) {
  platform::ProcessSpec spec;
  spec.program = fs::temp_directory_path() / "vdh-no-such-program.exe";
  auto child = platform::Process::spawn(spec);
  ASSERT_FALSE(child);
  // A program that cannot be found is reported as an Io error from spawn itself, not from a later
  // wait.
  EXPECT_EQ(child.error().kind(), ErrorKind::Io);
}

// ---- files ------------------------------------------------------------------------------

TEST(NewFile, APlantedLinkIsReplacedAndItsTargetUntouched) {
  enum class Link { Hard, Symbolic };
  for (Link kind : {Link::Hard, Link::Symbolic}) {
    SCOPED_TRACE(kind == Link::Hard ? "hard link" : "symbolic link");
    TempDir dir;
    fs::path target = dir.path / "victim.txt";
    fs::path planted = dir.path / "file.part";
    { std::ofstream(target, std::ios::binary) << "keep"; }
    // Symbolic links can be refused for an unprivileged user; hard links need no privilege, so
    // only the symbolic case may be skipped.
    bool made = kind == Link::Hard
                    ? CreateHardLinkW(planted.c_str(), target.c_str(), nullptr) != 0
                    : CreateSymbolicLinkW(planted.c_str(), target.c_str(), SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) != 0;
    if (!made) {
      ASSERT_EQ(kind, Link::Symbolic) << "hard links are always available";
      continue;  // no symbolic links for this user
    }
    // The planted path points at victim.txt, so NewFile::create must replace the link instead of
    // opening through it; the checks below show the target kept "keep" and the path now holds the
    // new bytes.
    auto f = platform::NewFile::create(planted);
    ASSERT_TRUE(f) << f.error().text();
    ASSERT_TRUE((*f)->write("new bytes"));
    ASSERT_TRUE((*f)->close());
    EXPECT_EQ(read_file(target), "keep");
    EXPECT_EQ(read_file(planted), "new bytes");
  }
}

TEST(NewFile, AFolderAtThePathFails) {
  TempDir dir;
  fs::create_directories(dir.path / "taken");
  // The failure must leave the folder in place, not remove it to make room.
  EXPECT_FALSE(platform::NewFile::create(dir.path / "taken"));
  EXPECT_TRUE(fs::is_directory(dir.path / "taken"));
}

TEST(LongPaths, AFileThreeHundredCharactersDeepIsWrittenReadAndRemoved) {
  TempDir dir;
  fs::path deep = dir.path;
  while (deep.native().size() < 300) deep /= std::wstring(40, L'd');
  ASSERT_TRUE(platform::make_dirs(deep)) << "folders past 260 characters";
  fs::path file = deep / "library.jar";
  ASSERT_GT(file.native().size(), 300u);
  {
    auto f = platform::NewFile::create(file);
    ASSERT_TRUE(f) << f.error().text();
    ASSERT_TRUE((*f)->write("jar bytes"));
    ASSERT_TRUE((*f)->close());
  }
  std::FILE* in = platform::open_c_file(file, "rb");
  ASSERT_NE(in, nullptr);
  char buf[32] = {};
  // The file holds the 9 bytes of "jar bytes"; the 32-byte buffer is larger, so fread returns
  // exactly 9.
  EXPECT_EQ(std::fread(buf, 1, sizeof buf, in), 9u);
  std::fclose(in);
  // The "x" mode asks for exclusive creation, so opening an existing file must fail and return
  // null.
  std::FILE* again = platform::open_c_file(file, "wbx");
  EXPECT_EQ(again, nullptr) << "x refuses an existing file";
  if (again) std::fclose(again);

  auto files = platform::list_files(dir.path);
  ASSERT_TRUE(files) << files.error().text();
  // Only files are listed, so the chain of deep folders adds nothing and the single file is the
  // whole result.
  ASSERT_EQ(files->size(), 1u);
  EXPECT_EQ(files->front(), file);

  // Removing the first deep component removes the whole chain under it, including the file.
  ASSERT_TRUE(platform::remove_tree(dir.path / std::wstring(40, L'd')));
  // The verbatim form of the path is needed to query a path longer than 260 characters.
  EXPECT_EQ(GetFileAttributesW(platform::win::verbatim(file).c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(platform::remove_tree(dir.path / "never-there")) << "nothing to remove succeeds";
}

// ---- self-update ------------------------------------------------------------------------

TEST(SelfUpdate, TheRunningProgramIsRenamedAwayAndThePackageTakesItsPlace) {
  TempDir dir;
  fs::path app = dir.path / "vdh-launcher.exe";
  // The test binary is copied, so the running program that gets replaced is the copy, not the
  // suite itself.
  fs::copy_file(self_exe(), app);
  // Still a program: Windows ignores bytes after the image.
  const std::string package = read_file(self_exe()) + "the new version";
  { std::ofstream(dir.path / "package.bin", std::ios::binary) << package; }

  std::string said;
  // The copy runs self-replace: it finds its own path through running_executable and overwrites
  // that file while it is running.
  auto st = run_child({"self-replace", platform::utf8_path(dir.path / "package.bin")}, &said, app);
  ASSERT_TRUE(st);
  EXPECT_EQ(st->code, 0) << said;
  EXPECT_EQ(read_file(app), package);
  // Running the replaced file with sleep 0 shows the new bytes still form a program that starts
  // and exits with 0.
  auto again = run_child({"sleep", "0"}, nullptr, app);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->code, 0) << "the new file runs";
  // Any file with ".update-" in its name would be a package write that was not cleaned up.
  for (const auto& e : fs::directory_iterator(dir.path))
    EXPECT_EQ(e.path().filename().string().find(".update-"), std::string::npos) << "no half-written package stays";
}

// ---- paths ------------------------------------------------------------------------------

TEST(WindowsPaths, AbsoluteBasesAndFolderArguments) {
  struct Case {
    const char* text;
    bool absolute;
  };
  for (const Case& c : std::initializer_list<Case>{{"C:\\Games", true}, {"d:/games", true}, {"\\\\server\\share", true},
                                                   {"\\\\?\\C:\\x", true}, {"\\\\.\\pipe", true}, {"C:", false},
                                                   {"C:games", false}, {"\\games", false}, {"games", false}, {"", false},
                                                   {"/home/x", false}})
    EXPECT_EQ(platform::is_absolute_base(c.text), c.absolute) << c.text;
  // Forward slashes become backslashes in the argument given to the folder-opening program.
  EXPECT_EQ(platform::folder_open_argument("C:/Users/me/games"), "C:\\Users\\me\\games");
  auto data = platform::user_data_dir();
  ASSERT_TRUE(data);
  EXPECT_TRUE(data->is_absolute());
  // The user data folder is expected under the roaming application data folder.
  EXPECT_NE(platform::utf8_path(*data).find("AppData\\Roaming"), std::string::npos) << platform::utf8_path(*data);
}

// ---- Discord named pipe -----------------------------------------------------------------

// A stand-in for the Discord client: one overlapped pipe instance that echoes what it gets
// back, prefixed, until told to hang up.
class PipeStandIn {
 public:
  explicit PipeStandIn(const std::wstring& name) : name_(name) {
    // FILE_FLAG_FIRST_PIPE_INSTANCE makes creation fail if the name is already in use, and the
    // limit of 1 instance means exactly one client can connect.
    pipe_ = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE,
                             PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 65536,
                             65536, 0, nullptr);
    thread_ = std::thread([this] {
      // ERROR_PIPE_CONNECTED means a client connected between creation and this call, which counts
      // as connected.
      if (!ConnectNamedPipe(pipe_, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) return;
      char buf[4096];
      DWORD n = 0;
      // The loop ends when a read fails or returns nothing, which happens once the client closes
      // its end.
      while (ReadFile(pipe_, buf, sizeof buf, &n, nullptr) && n > 0) {
        std::string reply = "echo:" + std::string(buf, n);
        // Only a read that is exactly "bye" ends the loop without a reply, so the client sees the
        // pipe close.
        if (reply == "echo:bye") break;
        DWORD w = 0;
        WriteFile(pipe_, reply.data(), static_cast<DWORD>(reply.size()), &w, nullptr);
      }
      DisconnectNamedPipe(pipe_);
    });
  }
  // The pipe handle is closed only after the join, because the thread may still be using it.
  ~PipeStandIn() {
    // Still waiting for a client: one that leaves at once ends the wait (and the read after).
    HANDLE knock = CreateFileW(name_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (knock != INVALID_HANDLE_VALUE) CloseHandle(knock);
    if (thread_.joinable()) thread_.join();
    CloseHandle(pipe_);
  }
  // False when CreateNamedPipeW failed, for example because the name is already in use.
  bool ok() const { return pipe_ != INVALID_HANDLE_VALUE; }

 private:
  std::wstring name_;
  HANDLE pipe_;
  std::thread thread_;
};

// OpenSSL reads no Windows store: the client is handed the system's roots, each certificate
// of the ROOT store as it is there.
TEST(TrustStore, EveryRootOfTheSystemStoreIsHandedOnAsPem) {
  std::vector<std::string> der;
  HCERTSTORE store = CertOpenSystemStoreW(0, L"ROOT");
  ASSERT_NE(store, nullptr);
  // Passing the previous context to CertEnumCertificatesInStore frees it, and the loop stops on a
  // null result, so no context is left open.
  for (PCCERT_CONTEXT c = nullptr; (c = CertEnumCertificatesInStore(store, c)) != nullptr;)
    der.emplace_back(reinterpret_cast<const char*>(c->pbCertEncoded), c->cbCertEncoded);
  CertCloseStore(store, 0);
  ASSERT_FALSE(der.empty()) << "Wine's ROOT store holds the host's roots";

  const std::string& pem = platform::system_roots_pem();
  const std::string begin = "-----BEGIN CERTIFICATE-----", end = "-----END CERTIFICATE-----";
  std::vector<std::string> blocks;
  // Each BEGIN..END block is decoded back to DER; at + 1 searches past the block just found.
  for (size_t at = pem.find(begin); at != std::string::npos; at = pem.find(begin, at + 1)) {
    size_t stop = pem.find(end, at);
    ASSERT_NE(stop, std::string::npos);
    std::string block = pem.substr(at, stop + end.size() - at);
    DWORD size = 0;
    // The first call with a null buffer only reports the size needed; the second call decodes into
    // a buffer of that size.
    ASSERT_TRUE(CryptStringToBinaryA(block.c_str(), 0, CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr));
    std::string bytes(size, '\0');
    ASSERT_TRUE(CryptStringToBinaryA(block.c_str(), 0, CRYPT_STRING_BASE64HEADER,
                                     reinterpret_cast<BYTE*>(bytes.data()), &size, nullptr, nullptr));
    // The second call can lower size to the bytes it actually wrote, so the string is cut to that.
    blocks.push_back(bytes.substr(0, size));
  }
  // The decoded blocks must match the store certificate for certificate, in the same order and
  // count.
  EXPECT_EQ(blocks, der);
  // The same address on a second call shows the PEM text is built once and kept.
  EXPECT_EQ(&platform::system_roots_pem(), &pem) << "read once";
}

TEST(DiscordPipe, ConnectsToTheFirstEndpointThatAnswersAndTalks) {
  // The process id keeps the pipe names of separate runs apart; only the name ending in 3 exists,
  // so connect_discord must get past names in the folder that do not answer.
  const std::wstring folder = L"\\\\.\\pipe\\vdh-test-" + std::to_wstring(GetCurrentProcessId()) + L"\\";
  PipeStandIn discord(folder + L"discord-ipc-3");
  ASSERT_TRUE(discord.ok());
  auto sock = platform::IpcSocket::connect_discord({fs::path(folder)});
  ASSERT_TRUE(sock) << sock.error().text();

  char buf[64];
  // With a 0 ms wait and nothing sent yet, the read returns zero bytes and the pipe must not be
  // taken as closed.
  auto nothing = (*sock)->read_some(buf, 0ms);
  ASSERT_TRUE(nothing);
  EXPECT_EQ(*nothing, 0u);
  EXPECT_FALSE((*sock)->closed());

  ASSERT_TRUE((*sock)->write_all("hello"));
  std::string got;
  // "echo:hello" is 10 bytes; with 3-byte reads it takes at least 4 reads, and up to 100 tries of
  // 100 ms each are allowed.
  for (int i = 0; i < 100 && got.size() < 10; ++i) {
    // A small buffer takes the answer in pieces, none lost.
    auto n = (*sock)->read_some(std::span<char>(buf, 3), 100ms);
    ASSERT_TRUE(n);
    got.append(buf, *n);
  }
  EXPECT_EQ(got, "echo:hello");

  ASSERT_TRUE((*sock)->write_all("bye"));
  // After "bye" the server disconnects, so reads continue until the socket reports that it is
  // closed.
  for (int i = 0; i < 100 && !(*sock)->closed(); ++i) {
    auto n = (*sock)->read_some(buf, 100ms);
    ASSERT_TRUE(n);
  }
  EXPECT_TRUE((*sock)->closed()) << "the stand-in hung up";
}

TEST(DiscordPipe, NoEndpointFails) {
  auto sock = platform::IpcSocket::connect_discord({fs::path(L"\\\\.\\pipe\\vdh-nobody-here\\")});
  EXPECT_FALSE(sock);
  // Only the root pipe folder is listed for endpoint names.
  EXPECT_EQ(platform::discord_ipc_folders(), std::vector<fs::path>{fs::path(L"\\\\.\\pipe\\")});
  EXPECT_EQ(platform::own_process_id(), static_cast<int>(GetCurrentProcessId()));
}

// ---- the helper child's roles -----------------------------------------------------------

int child_main(int argc, wchar_t** argv) {
  std::vector<std::string> a;
  // Starts at index 2, past the program name and "child"; main only comes here when argc is at
  // least 3, so a.at(0), the role, exists.
  for (int i = 2; i < argc; ++i) a.push_back(platform::win::narrow(argv[i]));
  const std::string& role = a.at(0);
  // Writes the bytes straight to the stdout handle, with no newline translation, so the parent
  // compares exactly what was sent.
  auto say = [](const std::string& s) {
    DWORD w = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), s.data(), static_cast<DWORD>(s.size()), &w, nullptr);
  };
  if (role == "cred-write") return platform::system_credential_store()->write(kService, a.at(1), a.at(2)) ? 0 : 1;
  if (role == "cred-read") {
    auto got = platform::system_credential_store()->read(kService, a.at(1));
    if (!got) return 1;
    say(got->value_or("<none>"));
    return 0;
  }
  if (role == "echo-args") {
    // Starts at 1 to skip the role name itself.
    for (std::size_t i = 1; i < a.size(); ++i) say("[" + a[i] + "]\n");
    return 0;
  }
  if (role == "env-cwd") {
    wchar_t value[256];
    // On success n is the length of the value without its terminator, so the wstring_view covers
    // the value exactly.
    DWORD n = GetEnvironmentVariableW(platform::win::widen(a.at(1)).c_str(), value, 256);
    say(platform::win::narrow(std::wstring_view(value, n)) + "\n");
    say(platform::utf8_path(fs::current_path()) + "\n");
    DWORD w = 0;
    // The 10 bytes are all of "to stderr\n", which the parent expects in the stderr file.
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), "to stderr\n", 10, &w, nullptr);
    return 7;
  }
  if (role == "write-handle") {
    // Turns the decimal text the parent sent back into the same numeric handle value.
    HANDLE h = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(std::stoull(a.at(1))));
    DWORD w = 0;
    WriteFile(h, "leaked", 6, &w, nullptr);
    return 0;
  }
  if (role == "self-replace") {
    std::string package = read_file(fs::u8path(a.at(1)));
    auto exe = update::running_executable();
    // The comma expression prints the error text for the parent's output and then returns 1.
    if (!exe) return say(exe.error().text()), 1;
    auto r = update::replace_executable(*exe, package);
    if (!r) return say(r.error().text()), 1;
    return 0;
  }
  if (role == "sleep") {
    Sleep(static_cast<DWORD>(std::stoul(a.at(1))));
    return 0;
  }
  if (role == "spawn-grandchild") {
    platform::ProcessSpec spec;
    spec.program = self_exe();
    spec.args = {"child", "sleep", "60000"};
    auto g = platform::Process::spawn(spec);
    if (!g) return 1;
    // The newline after the pid tells the waiting parent the number is complete.
    std::ofstream(fs::u8path(a.at(1)), std::ios::binary) << (*g)->pid() << "\n";
    // Stays alive for 60 seconds so that the parent's kill is what ends it.
    Sleep(60000);
    return 0;
  }
  // An unknown role exits with 2, apart from the 0 and 1 the roles return.
  return 2;
}

}  // namespace

int main() {
  int argc = 0;
  // The wide command line is split here instead of using main's arguments, so non-ASCII arguments
  // reach the child roles intact.
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argc >= 3 && std::wstring(argv[1]) == L"child") return child_main(argc, argv);
  int gargc = 1;
  // A writable array, because InitGoogleTest takes char** and may rearrange the argument list.
  char arg0[] = "vdh_windows_platform_tests";
  // The UTF-8 strings are owned here; gargv holds pointers into them, so they must stay alive
  // until the tests have run.
  std::vector<std::string> rest;
  for (int i = 1; i < argc; ++i) rest.push_back(platform::win::narrow(argv[i]));
  std::vector<char*> gargv{arg0};
  for (auto& r : rest) gargv.push_back(r.data());
  gargc = static_cast<int>(gargv.size());
  testing::InitGoogleTest(&gargc, gargv.data());
  return RUN_ALL_TESTS();
}
