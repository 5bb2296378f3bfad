/*
 * Builds the Error texts that need formatting: operating-system errors with their code appended,
 * and task cancellation and panic messages.
 */
#include "util/error.hpp"

#include <cerrno>
#include <cstring>
#include <fmt/format.h>

namespace vdh {

Error Error::io(std::error_code ec) {
  // Only system and generic codes get the number appended; for example, ENOENT on Linux reads "No
  // such file or directory (os error 2)". Other categories give their message alone.
  if (ec.category() == std::system_category() || ec.category() == std::generic_category()) {
    return {ErrorKind::Io, fmt::format("{} (os error {})", ec.message(), ec.value())};
  }
  return {ErrorKind::Io, ec.message()};
}

Error Error::io_errno(int err) { return io(std::error_code(err, std::system_category())); }

Error Error::task_cancelled(std::uint64_t task) {
  return {ErrorKind::Task, fmt::format("task {} was cancelled", task)};
}

Error Error::task_panicked(std::uint64_t task, std::string_view message) {
  // An empty panic message drops the "with message" part.
  if (message.empty()) return {ErrorKind::Task, fmt::format("task {} panicked", task)};
  return {ErrorKind::Task, fmt::format("task {} panicked with message {}", task, message)};
}

}  // namespace vdh
