#pragma once
// Workers for task commands. Tasks may block for long (a game, a folder picker, the
// installation lock), so a task never waits for a free worker: an idle one takes it or a
// new thread starts; idle workers end after a while.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

namespace vdh {

class TaskPool {
 public:
  using Task = std::function<void()>;
  TaskPool() = default;
  ~TaskPool();
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  // Starts the task; returns its number (used in task error texts).
  std::uint64_t spawn(Task task);
  // Blocks until every task spawned so far has ended (tests, shutdown).
  void drain();

  static TaskPool& shared();

 private:
  void worker();
  std::mutex m_;
  std::condition_variable cv_;
  std::condition_variable idle_cv_;
  std::deque<Task> queue_;
  int idle_ = 0;
  int threads_ = 0;
  int busy_ = 0;
  bool stopping_ = false;
  std::uint64_t next_id_ = 1;
};

}  // namespace vdh
