// Stands in for the launcher's installer in the self-update tests: writes the file it was
// started from and its arguments, one a line, to the file VDH_STAND_IN_RECORD names.
#include <windows.h>
#include <shellapi.h>

#include <string>

namespace {

std::string utf8(const wchar_t* text) {
  int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? static_cast<std::size_t>(n - 1) : 0, '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  return out;
}

}  // namespace

int main() {
  static wchar_t record[32768], self[32768];
  DWORD n = GetEnvironmentVariableW(L"VDH_STAND_IN_RECORD", record, 32768);
  if (n == 0 || n >= 32768) return 3;
  DWORD m = GetModuleFileNameW(nullptr, self, 32768);
  if (m == 0 || m >= 32768) return 4;
  std::string text = utf8(self) + "\n";
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  for (int i = 1; argv && i < argc; ++i) text += utf8(argv[i]) + "\n";
  // Written aside and renamed, so that the test never reads half of it.
  std::wstring aside = std::wstring(record) + L".part";
  HANDLE h = CreateFileW(aside.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 5;
  DWORD written = 0;
  BOOL ok = WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(h);
  if (!ok || !MoveFileExW(aside.c_str(), record, MOVEFILE_REPLACE_EXISTING)) return 6;
  return 0;
}
