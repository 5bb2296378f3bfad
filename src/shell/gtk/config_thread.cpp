/*
 * Runs one job on a dedicated pthread with a chosen stack size and blocks until it finishes. The
 * job's exceptions are caught on that thread and returned to the caller as a failed Result.
 */
#include "gtk/config_thread.hpp"

#include <pthread.h>

#include <cstring>
#include <exception>

#include <fmt/format.h>

namespace vdh::shell {

namespace {

// Lives on the caller's stack; that is sound only because run_on_own_thread joins the thread
// before it returns.
struct ThreadJob {
  const std::function<void()>* job;
  std::string name;
  std::string failure;
  bool failed = false;
};

void* thread_main(void* arg) {
  auto* t = static_cast<ThreadJob*>(arg);
  // Linux limits a thread name to 16 bytes including the terminator, so the name is cut to 15
  // characters.
  pthread_setname_np(pthread_self(), t->name.substr(0, 15).c_str());
  // An exception escaping a thread's start routine would terminate the process, so every exception
  // is caught and recorded instead.
  try {
    (*t->job)();
  } catch (const std::exception& e) {
    t->failed = true;
    t->failure = e.what();
  } catch (...) {
    t->failed = true;
    t->failure = "unknown failure";
  }
  return nullptr;
}

}  // namespace

Result<void> run_on_own_thread(const std::string& name, std::size_t stack_size, const std::function<void()>& job) {
  ThreadJob t{&job, name, {}, false};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  int rc = pthread_attr_setstacksize(&attr, stack_size);
  pthread_t thread{};
  if (rc == 0) rc = pthread_create(&thread, &attr, thread_main, &t);
  pthread_attr_destroy(&attr);
  if (rc != 0)
    return fail(Error::io_message(fmt::format("unable to create thread with {}MiB stack: {}",
                                              stack_size / (1024 * 1024), Error::io_errno(rc).text())));
  pthread_join(thread, nullptr);
  // The join makes the thread's writes to `failed` and `failure` visible here.
  if (t.failed) return fail(t.failure);
  return {};
}

}  // namespace vdh::shell
