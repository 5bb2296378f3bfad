// `... -cp <class path> GameStandIn <arguments>` does what java/GameStandIn.java does for the
// game tests: it reads standin.control in the game folder, records what it sees into
// standin-seen/ and ends as told. Two differences, as Windows has it: fds.txt lists the disk
// files the process holds open (handle number, or 0, 1, 2 for the standard handles, and the
// path), and a crash ends the process with an access violation's exit code, as no signal can.
// The match mode (-Dstandin.connect) and its window are the demo's, which runs on Linux.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>

#include "java_standin.hpp"

namespace fs = std::filesystem;

namespace vdh::standin {

namespace {

const fs::path kLog = fs::path("logs") / "launcher-game.log";

// Java properties as the tests write them: "key=value" a line.
std::map<std::string, std::string> read_control(const fs::path& file) {
  std::map<std::string, std::string> out;
  std::ifstream in(file, std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#' || line[0] == '!') continue;
    auto eq = line.find_first_of("=:");
    if (eq == std::string::npos) continue;
    out[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return out;
}

std::string nul_terminated(const std::vector<std::string>& args) {
  std::string out;
  for (const auto& a : args) out.append(a).push_back('\0');
  return out;
}

std::string open_disk_files() {
  const HANDLE standard[] = {GetStdHandle(STD_INPUT_HANDLE), GetStdHandle(STD_OUTPUT_HANDLE),
                             GetStdHandle(STD_ERROR_HANDLE)};
  std::string out;
  std::vector<wchar_t> buf(32768);
  // Handle values are multiples of four; inherited ones keep the parent's, which stay low.
  for (std::uintptr_t value = 4; value < 0x10000; value += 4) {
    HANDLE h = reinterpret_cast<HANDLE>(value);
    if (GetFileType(h) != FILE_TYPE_DISK) continue;
    DWORD n = GetFinalPathNameByHandleW(h, buf.data(), static_cast<DWORD>(buf.size()), VOLUME_NAME_DOS);
    if (n == 0 || n >= buf.size()) continue;
    std::wstring path(buf.data(), n);
    if (path.starts_with(LR"(\\?\UNC\)")) path = LR"(\\)" + path.substr(8);
    else if (path.starts_with(LR"(\\?\)")) path = path.substr(4);
    auto it = std::find(std::begin(standard), std::end(standard), h);
    std::string name = it != std::end(standard) ? std::to_string(it - std::begin(standard)) : std::to_string(value);
    out += name + " " + utf8(path) + "\n";
  }
  return out;
}

void copy_if_there(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::remove(to, ec);
  if (fs::exists(from, ec)) fs::copy_file(from, to, ec);
}

void record(const JavaCommand& java) {
  const fs::path seen = "standin-seen";
  fs::create_directories(seen);
  write_file(seen / "cmdline", nul_terminated(java.raw));
  write_file(seen / "args", nul_terminated(java.expanded));
  write_file(seen / "main-args", nul_terminated(java.app_args));
  std::vector<std::string> mods;
  std::error_code ec;
  if (fs::is_directory("mods", ec))
    for (const auto& e : fs::directory_iterator("mods")) mods.push_back(utf8(e.path().filename().wstring()));
  std::sort(mods.begin(), mods.end());
  std::string listing;
  for (std::size_t i = 0; i < mods.size(); ++i) listing += (i ? "\n" : "") + mods[i];
  write_file(seen / "mods.txt", listing);
  copy_if_there("options.txt", seen / "options.txt");
  copy_if_there(fs::path("config") / "oculus.properties", seen / "oculus.properties");
  write_file(seen / "fds.txt", open_disk_files());
  write_file(seen / "ready", "");
}

void put(DWORD which, const std::string& bytes) {
  DWORD written = 0;
  WriteFile(GetStdHandle(which), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

// Through a handle of its own: the size in a folder's listing may lag behind the writer's.
std::uint64_t log_size() {
  HANDLE h = CreateFileW(kLog.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 0;
  LARGE_INTEGER size{};
  GetFileSizeEx(h, &size);
  CloseHandle(h);
  return static_cast<std::uint64_t>(size.QuadPart);
}

// The pieces, in order; the test expects exactly these bytes in the log. Each piece with a
// line end is written only after the previous ones have reached the log, since the launcher
// copies standard output a whole line at a time while standard error goes there directly.
void streams() {
  std::uint64_t expected = log_size();
  auto piece = [&](DWORD which, const std::string& bytes) {
    put(which, bytes);
    expected += bytes.size();
    if (bytes.back() != '\n') return;
    const ULONGLONG deadline = GetTickCount64() + 10'000;
    while (log_size() < expected && GetTickCount64() < deadline) Sleep(2);
  };
  piece(STD_OUTPUT_HANDLE, "stand-in game starting\n");
  piece(STD_ERROR_HANDLE, "stderr: first warning\n");
  piece(STD_OUTPUT_HANDLE, "bad \xff\xfe \xc3(\n");
  piece(STD_ERROR_HANDLE, "stderr: windows line end\r\n");
  piece(STD_OUTPUT_HANDLE, "no line end yet... ");
  piece(STD_OUTPUT_HANDLE, "now\n");
  // Last and without a line end: it reaches the log only at the end of the stream.
  put(STD_OUTPUT_HANDLE, std::string(20'000, 'x'));
}

}  // namespace

int game_main(const JavaCommand& java) {
  auto control = read_control("standin.control");
  auto get = [&](const std::string& k, const std::string& d) { return control.count(k) ? control[k] : d; };
  record(java);
  if (get("streams", "false") == "true") streams();
  const int voicechat = std::stoi(get("voicechat", "0"));
  for (int i = 0; i < voicechat; ++i) {
    put(STD_OUTPUT_HANDLE, "[12:34:56] [Render thread/INFO] [voicechat/]: [voicechat] Disconnecting voicechat\n");
    Sleep(200);
  }
  const std::string end = get("end", "exit");
  if (end == "crash") {
    TerminateProcess(GetCurrentProcess(), STATUS_ACCESS_VIOLATION);
  } else if (end == "wait") {
    Sleep(static_cast<DWORD>(std::stoul(get("wait_ms", "60000"))));
    return 99;
  }
  return std::stoi(get("code", "0"));
}

}  // namespace vdh::standin
