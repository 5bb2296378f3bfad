// The parts of Launcher.stop that the game watcher relies on.
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "context/launcher.hpp"

namespace vdh {
namespace {

// A permit that notify_one stored before anyone listened is taken by the next begin_wait, which
// runs the listener inside begin_wait itself; end_wait then answers true because the listener was
// woken.
TEST(StopSignal, ListenerTakesAPendingPermitAtOnce) {
  StopSignal s;
  s.notify_one();
  int woken = 0;
  auto id = s.begin_wait([&] { ++woken; });
  EXPECT_EQ(woken, 1);
  EXPECT_FALSE(s.pending());
  EXPECT_TRUE(s.end_wait(id));
}

TEST(StopSignal, NotifyOneWakesTheListenerAndStoresNothing) {
  StopSignal s;
  int woken = 0;
  auto id = s.begin_wait([&] { ++woken; });
  s.notify_one();
  s.notify_one();  // the listener has its permit; this one is stored for the next wait
  EXPECT_EQ(woken, 1);
  EXPECT_TRUE(s.end_wait(id));
  EXPECT_TRUE(s.pending());
}

// notify_waiters stores nothing: with no listener the call is lost, and a later listener that no
// notify reaches ends with end_wait answering false.
TEST(StopSignal, NotifyWaitersReachesOnlyAListenerThatWaits) {
  StopSignal s;
  s.notify_waiters();
  EXPECT_FALSE(s.pending());
  int woken = 0;
  auto id = s.begin_wait([&] { ++woken; });
  EXPECT_EQ(woken, 0);
  s.notify_waiters();
  EXPECT_EQ(woken, 1);
  EXPECT_TRUE(s.end_wait(id));
  EXPECT_FALSE(s.pending());
  auto quiet = s.begin_wait([&] { ++woken; });
  EXPECT_FALSE(s.end_wait(quiet));
  EXPECT_EQ(woken, 1);
}

TEST(StopSignal, ReleaseClearsTheFlagAndThePendingStop) {
  StopSignal s;
  std::atomic<bool> running{false};
  s.notify_one_if(running);  // no game: nothing is stored
  EXPECT_FALSE(s.pending());
  running = true;
  s.notify_one_if(running);
  EXPECT_TRUE(s.pending());
  s.release(running);
  EXPECT_FALSE(running.load());
  EXPECT_FALSE(s.pending());
}

TEST(StopSignal, BlockingWaitStillWorksBesideListeners) {
  StopSignal s;
  std::atomic<bool> done{false};
  std::thread t([&] {
    s.wait();
    done = true;
  });
  // notify_waiters is repeated until the thread reports done, because a call made before the
  // thread has entered wait reaches nobody and is not kept.
  while (!done) {
    s.notify_waiters();
    std::this_thread::yield();
  }
  t.join();
  EXPECT_FALSE(s.pending());
}

}  // namespace
}  // namespace vdh
