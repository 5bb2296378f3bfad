/*
 * Implements wake events and readiness waits with Win32 wait objects. A WakeFd is a manual-reset
 * event, so after wake() it stays signaled for every later wait; nothing here resets it.
 * wait_readable waits on all given handles at once and then reports the state of each.
 */
#include <windows.h>

#include "platform/fd_wait.hpp"
#include "platform/windows/win_text.hpp"

namespace vdh::platform {

namespace {

class WindowsWake final : public WakeFd {
 public:
  explicit WindowsWake(HANDLE event) : event_(event) {}
  Waitable handle() const override { return reinterpret_cast<Waitable>(event_.get()); }
  void wake() override { SetEvent(event_.get()); }

 private:
  win::Handle event_;
};

}  // namespace

Result<std::unique_ptr<WakeFd>> WakeFd::create() {
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!event) return fail(win::last_error());
  return std::unique_ptr<WakeFd>(new WindowsWake(event));
}

Result<std::vector<bool>> wait_readable(const std::vector<Waitable>& waitables, std::chrono::milliseconds timeout) {
  std::vector<HANDLE> handles;
  std::vector<std::size_t> index;
  for (std::size_t i = 0; i < waitables.size(); ++i) {
    // kNoWaitable and 0 are skipped, and index keeps each handle's original slot. So [A,
    // kNoWaitable, B] waits on [A, B], and a signaled B sets ready[2].
    if (waitables[i] == kNoWaitable || waitables[i] == 0) continue;
    handles.push_back(reinterpret_cast<HANDLE>(waitables[i]));
    index.push_back(i);
  }
  std::vector<bool> ready(waitables.size(), false);
  DWORD ms = timeout.count() < 0 ? INFINITE : static_cast<DWORD>(timeout.count());
  if (handles.empty()) {
    // With nothing to wait on, an infinite timeout returns at once instead of sleeping forever.
    Sleep(ms == INFINITE ? 0 : ms);
    return ready;
  }
  // WaitForMultipleObjects accepts at most MAXIMUM_WAIT_OBJECTS (64) handles.
  if (handles.size() > MAXIMUM_WAIT_OBJECTS) return fail(win::error_from(ERROR_INVALID_PARAMETER));
  DWORD r = WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, ms);
  if (r == WAIT_FAILED) return fail(win::last_error());
  if (r == WAIT_TIMEOUT) return ready;
  // Only the first one is named; the others are looked at without waiting.
  for (std::size_t k = 0; k < handles.size(); ++k)
    ready[index[k]] = WaitForSingleObject(handles[k], 0) == WAIT_OBJECT_0;
  return ready;
}

}  // namespace vdh::platform
