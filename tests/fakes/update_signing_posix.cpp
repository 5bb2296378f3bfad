// Keys and signatures made by Debian's minisign program.
#include <atomic>
#include <stdexcept>
#include <vector>

#include "fakes/test_support.hpp"
#include "fakes/update_signing.hpp"
#include "platform/process.hpp"

namespace vdh::fakes {

namespace {

// Runs minisign from PATH and throws when it is missing, cannot start, or exits non-zero; stderr
// goes into the same pipe, so the message carries all of minisign's output.
void run_minisign(const std::vector<std::string>& args) {
  auto exe = platform::find_in_path("minisign");
  if (!exe) throw std::runtime_error("minisign is not installed (scripts/setup)");
  platform::ProcessSpec spec;
  spec.program = *exe;
  spec.args = args;
  spec.pipe_stdout = true;
  spec.stderr_to_stdout = true;
  auto child = platform::Process::spawn(spec);
  if (!child) throw std::runtime_error("cannot start minisign: " + child.error().text());
  std::string output;
  char buf[4096];
  // Drains the pipe until a read fails or reaches end of stream before waiting, so the child
  // cannot stall on a full pipe.
  for (;;) {
    auto n = platform::read_output((*child)->stdout_handle(), buf, sizeof buf);
    if (!n || *n == 0) break;
    output.append(buf, *n);
  }
  auto status = (*child)->wait();
  if (!status || status->code != 0) throw std::runtime_error("minisign failed: " + output);
}

}  // namespace

MinisignKey::MinisignKey(std::filesystem::path dir)
    : dir_(std::move(dir)), pub_(dir_ / "minisign.pub"), sec_(dir_ / "minisign.key") {
  std::filesystem::create_directories(dir_);
  // -W makes a key pair without a password, so signing never asks for input.
  run_minisign({"-G", "-W", "-p", pub_.string(), "-s", sec_.string()});
}

std::string MinisignKey::sign(std::string_view data, const std::string& trusted_comment, bool legacy) const {
  // The static counter gives each signed message its own file name across all keys and threads, so
  // no earlier message or signature is overwritten.
  static std::atomic<int> counter{0};
  auto file = dir_ / ("package-" + std::to_string(counter++));
  write_file(file, std::string(data));
  std::vector<std::string> args = {"-S", "-s", sec_.string(), "-m", file.string(), "-t", trusted_comment};
  if (legacy) args.push_back("-l");
  run_minisign(args);
  return read_file(file.string() + ".minisig");
}

}  // namespace vdh::fakes
