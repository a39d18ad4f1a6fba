/*
 * Checks that DelayMs waits at least the time asked and returns 1, also for zero and negative
 * times.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "link/delay.h"

namespace q417 {
namespace {

TEST(DelayMs, WaitsAtLeastTheTimeAsked) {
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(DelayMs(5), 1);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(5));
  EXPECT_EQ(DelayMs(0), 1);
  EXPECT_EQ(DelayMs(-3), 1);
}

}  // namespace
}  // namespace q417
