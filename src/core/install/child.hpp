#pragma once
// Runs a child process to its end while collecting its standard output.
#include <string>

#include "platform/process.hpp"
#include "util/error.hpp"

namespace vdh::install {

struct ChildRun {
  platform::ExitStatus status;
  std::string out;  // the whole standard output
};

// Starts `spec` with its standard output piped (standard error as `spec` directs it), drains
// the output until the child closes it and waits for the child. Start and wait failures
// are the operating system's text.
Result<ChildRun> run_child(platform::ProcessSpec spec);

}  // namespace vdh::install
