// The headless modal loop: timers, posted work and quitting.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/headless_loop.h"

namespace q417 {
namespace {

TEST(HeadlessLoop, QuitBeforeRunReturnsAtOnce) {
  HeadlessLoop loop;
  // The request has to be remembered: with no timer and no posted work, a Run that forgot it would
  // never return.
  loop.Quit();
  int ticks = 0;
  loop.Run([&](int) { ++ticks; });
  EXPECT_EQ(ticks, 0);
}

TEST(HeadlessLoop, WorkPostedFromAnotherThreadRunsOnTheLoopThread) {
  HeadlessLoop loop;
  const auto loopThread = std::this_thread::get_id();
  std::thread::id ranOn;
  std::thread poster([&] { loop.Post([&] { ranOn = std::this_thread::get_id(), loop.Quit(); }); });
  loop.Run([](int) {});
  poster.join();
  EXPECT_EQ(ranOn, loopThread);
}

TEST(HeadlessLoop, PeriodicTimerFiresUntilStoppedAndTheFasterOneFirst) {
  HeadlessLoop loop;
  std::vector<int> fired;
  loop.StartTimer(2, 25);
  loop.StartTimer(1, 10);
  // The 10 ms timer comes first and the 25 ms one stops both, so 2 is last. How often 1 fires in
  // between depends on the machine's load, hence only a lower bound on the count.
  loop.Run([&](int id) {
    fired.push_back(id);
    if (id == 2) {
      loop.StopTimer(1);
      loop.StopTimer(2);
      loop.Quit();
    }
  });
  ASSERT_GE(fired.size(), 2u);
  EXPECT_EQ(fired.front(), 1);
  EXPECT_EQ(fired.back(), 2);
}

}  // namespace
}  // namespace q417
