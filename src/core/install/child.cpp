/*
 * Runs a child with its standard output piped and reads it in 16 KiB chunks until end of file,
 * then waits for the exit status. A read failure kills and reaps the child before failing.
 */
#include "install/child.hpp"

namespace vdh::install {

Result<ChildRun> run_child(platform::ProcessSpec spec) {
  spec.pipe_stdout = true;
  auto child = platform::Process::spawn(spec);
  if (!child) return fail(child.error());
  auto& proc = **child;
  ChildRun run;
  char buf[16 * 1024];
  for (;;) {
    auto n = platform::read_output(proc.stdout_handle(), buf, sizeof buf);
    if (!n) {
      proc.kill();
      (void)proc.wait();
      return fail(n.error());
    }
    if (*n == 0) break;
    run.out.append(buf, *n);
  }
  proc.close_stdout();
  auto st = proc.wait();
  if (!st) return fail(st.error());
  run.status = *st;
  return run;
}

}  // namespace vdh::install
