#pragma once
// Waiting on several descriptors at once (a child's exit handle, a wake-up), and a wake-up
// descriptor that another thread can make readable.
#include <chrono>
#include <memory>
#include <vector>

#include "util/error.hpp"

namespace vdh::platform {

// Becomes readable once wake() is called, from any thread, and stays so (eventfd on Linux).
class WakeFd {
 public:
  static Result<std::unique_ptr<WakeFd>> create();
  virtual ~WakeFd() = default;
  virtual int fd() const = 0;
  virtual void wake() = 0;
};

// Blocks until at least one descriptor is readable or hung up, or the time-out passes
// (negative: none). One flag per descriptor; all false after a time-out.
Result<std::vector<bool>> wait_readable(const std::vector<int>& fds,
                                        std::chrono::milliseconds timeout = std::chrono::milliseconds(-1));

}  // namespace vdh::platform
