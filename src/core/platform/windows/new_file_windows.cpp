#include <windows.h>

#include "platform/new_file.hpp"
#include "platform/windows/win_text.hpp"

namespace vdh::platform {

namespace {

class WindowsNewFile final : public NewFile {
 public:
  explicit WindowsNewFile(HANDLE h) : h_(h) {}

  Result<void> write(std::string_view bytes) override {
    if (!h_) return fail(win::error_from(ERROR_INVALID_HANDLE));
    while (!bytes.empty()) {
      DWORD chunk = bytes.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(bytes.size());
      DWORD written = 0;
      if (!WriteFile(h_.get(), bytes.data(), chunk, &written, nullptr)) return fail(win::last_error());
      bytes.remove_prefix(written);
    }
    return {};
  }

  Result<void> close() override {
    HANDLE h = h_.release();
    if (h && !CloseHandle(h)) return fail(win::last_error());
    return {};
  }

 private:
  win::Handle h_;
};

}  // namespace

Result<std::unique_ptr<NewFile>> NewFile::create(const std::filesystem::path& path) {
  const std::wstring name = win::verbatim(path);
  // DeleteFileW removes a link itself, never its target; a folder stays and makes CREATE_NEW fail.
  if (!DeleteFileW(name.c_str())) {
    DWORD e = GetLastError();
    if (e != ERROR_FILE_NOT_FOUND && e != ERROR_PATH_NOT_FOUND && e != ERROR_ACCESS_DENIED) return fail(win::error_from(e));
  }
  // CREATE_NEW fails on anything at the name, a link included, so nothing is ever followed.
  HANDLE h = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return fail(win::last_error());
  return std::unique_ptr<NewFile>(new WindowsNewFile(h));
}

}  // namespace vdh::platform
