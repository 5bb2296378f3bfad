/*
 * Runs tasks on detached worker threads that share one queue under m_. spawn either wakes an idle
 * worker or starts a new thread, so a task never waits behind a blocked one. busy_ counts
 * unfinished tasks for drain, and threads_ counts live workers for the destructor.
 */
#include "context/task_pool.hpp"

#include <chrono>
#include <thread>

namespace vdh {

TaskPool& TaskPool::shared() {
  // Never deleted, so the destructor never runs for the shared pool.
  static TaskPool* pool = new TaskPool();  // lives as long as the process
  return *pool;
}

TaskPool::~TaskPool() {
  std::unique_lock lock(m_);
  stopping_ = true;
  cv_.notify_all();
  idle_cv_.wait(lock, [&] { return threads_ == 0; });
}

std::uint64_t TaskPool::spawn(Task task) {
  std::lock_guard lock(m_);
  std::uint64_t id = next_id_++;
  queue_.push_back(std::move(task));
  ++busy_;
  // Wakes a worker only when idle workers outnumber the tasks queued before this one. With 1 idle
  // and this task alone queued, 1 > 0 wakes it; with 1 idle and 2 queued, a new thread starts.
  if (idle_ > static_cast<int>(queue_.size()) - 1) {
    cv_.notify_one();
  } else {
    ++threads_;
    std::thread([this] { worker(); }).detach();
  }
  return id;
}

void TaskPool::drain() {
  std::unique_lock lock(m_);
  idle_cv_.wait(lock, [&] { return busy_ == 0; });
}

void TaskPool::worker() {
  std::unique_lock lock(m_);
  for (;;) {
    if (!queue_.empty()) {
      Task task = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      task();
      // The task is destroyed before the lock is retaken, so its captures are released outside the
      // lock.
      task = nullptr;
      lock.lock();
      --busy_;
      idle_cv_.notify_all();
      continue;
    }
    if (stopping_) break;
    ++idle_;
    bool woke = cv_.wait_for(lock, std::chrono::seconds(30), [&] { return !queue_.empty() || stopping_; });
    --idle_;
    // A worker left idle for 30 seconds with nothing queued exits.
    if (!woke) break;
  }
  --threads_;
  idle_cv_.notify_all();
}

}  // namespace vdh
