#pragma once
// Runs one job on a thread of its own with an exact stack size, and waits for it.
#include <cstddef>
#include <functional>
#include <string>

#include "util/error.hpp"

namespace vdh::shell {

inline constexpr std::size_t kConfigThreadStack = 8 * 1024 * 1024;

// Failure to start the thread is an input/output error, "unable to create thread with 8MiB
// stack: {system error}"; an exception from the job comes back as a fixed error with its message.
Result<void> run_on_own_thread(const std::string& name, std::size_t stack_size, const std::function<void()>& job);

}  // namespace vdh::shell
