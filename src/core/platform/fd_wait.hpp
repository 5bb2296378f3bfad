#pragma once
// Waiting on several things at once (a child's exit, a wake-up), and a wake-up that another
// thread can set.
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "util/error.hpp"

namespace vdh::platform {

// Something a thread can wait on: a descriptor on Linux, a HANDLE on Windows.
using Waitable = std::intptr_t;
inline constexpr Waitable kNoWaitable = -1;

// Becomes ready once wake() is called, from any thread, and stays so (an eventfd on Linux,
// a manual-reset event on Windows).
class WakeFd {
 public:
  static Result<std::unique_ptr<WakeFd>> create();
  virtual ~WakeFd() = default;
  virtual Waitable handle() const = 0;
  virtual void wake() = 0;
};

// Blocks until at least one is ready (readable, hung up, signalled), or the time-out passes
// (negative: none). kNoWaitable entries are skipped. One flag each; all false after a time-out.
Result<std::vector<bool>> wait_readable(const std::vector<Waitable>& waitables,
                                        std::chrono::milliseconds timeout = std::chrono::milliseconds(-1));

}  // namespace vdh::platform
