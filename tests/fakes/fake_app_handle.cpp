/*
 * Implements the test AppHandle. Every call records into fields guarded by one mutex, and each
 * change a test might wait on (an event, a restart or exit, a window opening or closing) notifies
 * the single condition variable that wait_for_event and wait_for_window sleep on. Folder picks are
 * answered from a queue the test fills with script_pick, and failures are switched on through
 * stored error strings. Outside windows live in a map by id, and user callbacks (the opened hook,
 * on_destroyed, on_navigation) are copied out and called only after the lock is released.
 */
#include "fakes/fake_app_handle.hpp"

namespace vdh::fakes {

Result<void> FakeAppHandle::emit(std::string_view event, const Json& payload) {
  std::lock_guard l(m_);
  // Checked before recording, so a failed emit leaves no event behind.
  if (fail_emit_) return fail(Error::framework("event emission failed"));
  events_.push_back({std::string(event), payload});
  cv_.notify_all();
  return {};
}

Result<std::filesystem::path> FakeAppHandle::app_data_dir() {
  std::lock_guard l(m_);
  if (data_error_) return fail(Error::framework(*data_error_));
  return data_dir_;
}

Result<std::optional<std::filesystem::path>> FakeAppHandle::pick_folder() {
  std::lock_guard l(m_);
  ++pick_calls_;
  // With the queue empty the picker answers as if cancelled, with an empty optional; pick_calls_
  // still counts the call.
  if (picks_.empty()) return std::optional<std::filesystem::path>{};
  auto choice = picks_.front();
  picks_.pop_front();
  return choice;
}

void FakeAppHandle::script_pick(std::optional<std::filesystem::path> choice) {
  std::lock_guard l(m_);
  picks_.push_back(std::move(choice));
}

void FakeAppHandle::restart() {
  std::lock_guard l(m_);
  ++restarts_;
  cv_.notify_all();
}

void FakeAppHandle::exit() {
  std::lock_guard l(m_);
  ++exits_;
  cv_.notify_all();
}

Result<void> FakeAppHandle::window_op(std::string_view label, WindowOp op) {
  std::lock_guard l(m_);
  ops_.emplace_back(std::string(label), op);
  return {};
}

Result<WindowId> FakeAppHandle::open_external_window(ExternalWindowSpec spec) {
  // hook and copy are filled under the lock but used after it, so a hook that calls back into this
  // object, for example navigate or find_window, does not deadlock on the non-recursive m_.
  std::function<void(WindowId, const ExternalWindowSpec&)> hook;
  WindowId id;
  ExternalWindowSpec copy;
  {
    std::lock_guard l(m_);
    if (open_error_) return fail(Error::framework(*open_error_));
    // Ids start at 1 and only grow, so an id is not reused after its window is destroyed.
    id = next_id_++;
    copy = spec;
    windows_.emplace(id, std::move(spec));
    hook = opened_hook_;
    cv_.notify_all();
  }
  if (hook) hook(id, copy);
  return id;
}

std::optional<WindowId> FakeAppHandle::find_window(std::string_view label) {
  std::lock_guard l(m_);
  // When several windows share a label, the smallest id wins because the map is ordered by id.
  for (const auto& [id, spec] : windows_)
    if (spec.label == label) return id;
  return std::nullopt;
}

void FakeAppHandle::destroyed(WindowId id) {
  std::function<void()> cb;
  {
    std::lock_guard l(m_);
    auto it = windows_.find(id);
    // Unknown or already destroyed ids are ignored, so closing a window twice runs on_destroyed
    // once.
    if (it == windows_.end()) return;
    cb = std::move(it->second.on_destroyed);
    windows_.erase(it);
    cv_.notify_all();
  }
  // Run outside the lock for the same re-entrancy reason as the opened hook.
  if (cb) cb();
}

void FakeAppHandle::destroy_window(WindowId id) { destroyed(id); }
void FakeAppHandle::user_close(WindowId id) { destroyed(id); }

bool FakeAppHandle::navigate(WindowId id, const std::string& url) {
  std::function<bool(const std::string&)> filter;
  {
    std::lock_guard l(m_);
    auto it = windows_.find(id);
    if (it == windows_.end()) return false;
    filter = it->second.on_navigation;
  }
  // A window without a filter allows every navigation; an unknown id is refused.
  return filter ? filter(url) : true;
}

std::vector<RecordedEvent> FakeAppHandle::events() const {
  std::lock_guard l(m_);
  return events_;
}

std::vector<RecordedEvent> FakeAppHandle::events_named(const std::string& name) const {
  std::lock_guard l(m_);
  std::vector<RecordedEvent> out;
  for (const auto& e : events_)
    if (e.name == name) out.push_back(e);
  return out;
}

bool FakeAppHandle::wait_for_event(const std::string& name, std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock l(m_);
  // The predicate is rechecked after every notify and spurious wakeup, and false comes back only
  // if the count is still short at the timeout; e.g. count 2 needs two emits of that name since
  // the start.
  return cv_.wait_for(l, timeout, [&] {
    std::size_t n = 0;
    for (const auto& e : events_)
      if (e.name == name) ++n;
    return n >= count;
  });
}

std::optional<ExternalWindowSpec> FakeAppHandle::window_spec(WindowId id) const {
  std::lock_guard l(m_);
  auto it = windows_.find(id);
  if (it == windows_.end()) return std::nullopt;
  return it->second;
}

std::optional<WindowId> FakeAppHandle::wait_for_window(const std::string& label, std::chrono::milliseconds timeout) const {
  std::unique_lock l(m_);
  std::optional<WindowId> found;
  // found is set inside the predicate, so on a timeout it stays empty.
  cv_.wait_for(l, timeout, [&] {
    for (const auto& [id, spec] : windows_)
      if (spec.label == label) {
        found = id;
        return true;
      }
    return false;
  });
  return found;
}

}  // namespace vdh::fakes
