// Output held to a line speed, with explicit times in microseconds.
#include <gtest/gtest.h>

#include <limits>

#include "emulator/line_pacer.h"

namespace vsim {
namespace {

// Checks the pacer by passing in the times, so no test has to wait. Allowance tells how many bytes
// may go now, Sent books them and moves the next slot on, and NextSlotUs gives the time to wait
// for. Without a speed nothing is held back.
TEST(LinePacer, UnpacedLineTakesEverything) {
  LinePacer pacer;
  EXPECT_EQ(pacer.Allowance(0), std::numeric_limits<size_t>::max());
  pacer.Sent(1000, 0);
  EXPECT_EQ(pacer.Allowance(0), std::numeric_limits<size_t>::max());
  EXPECT_EQ(pacer.NextSlotUs(5), 5);
}

TEST(LinePacer, OneByteEveryTenBitTimes) {
  LinePacer pacer(10000);  // 1 ms a byte
  const int64_t t0 = 1'000'000;
  EXPECT_EQ(pacer.Allowance(t0), 1u + LinePacer::kCatchUpUs / 1000) << "a short catch-up after idling";
  pacer.Sent(1, t0);
  EXPECT_EQ(pacer.Allowance(t0), 2u) << "the catch-up window less the byte just sent";
  pacer.Sent(2, t0);
  EXPECT_EQ(pacer.Allowance(t0), 0u);
  EXPECT_EQ(pacer.NextSlotUs(t0), t0 + 1000);
  EXPECT_EQ(pacer.Allowance(t0 + 999), 0u);
  EXPECT_EQ(pacer.Allowance(t0 + 1000), 1u);
  pacer.Sent(1, t0 + 1000);
  // The next slot is at t0 + 2000, so by t0 + 4000 the slots at 2000, 3000 and 4000 are due, which
  // makes 3.
  EXPECT_EQ(pacer.Allowance(t0 + 4000), 3u) << "a late writer catches up what it missed";
}

TEST(LinePacer, LongPauseEarnsNoBurst) {
  LinePacer pacer(9600);
  pacer.Sent(100, 0);
  const size_t allowance = pacer.Allowance(60'000'000);
  EXPECT_LE(allowance, 1u + LinePacer::kCatchUpUs * 9600 / 10'000'000);
}

TEST(LinePacer, RunsAtTheLineSpeedOverASecond) {
  LinePacer pacer(9600);
  size_t sent = 0;
  // Polls every 250 us, finer than the 1042 us a byte takes at 9600 baud with ten bits each.
  for (int64_t t = 0; t < 1'000'000; t += 250) {
    const size_t n = pacer.Allowance(t);
    if (n) pacer.Sent(n, t);
    sent += n;
  }
  EXPECT_NEAR(static_cast<double>(sent), 960.0, 25.0);
}

}  // namespace
}  // namespace vsim
