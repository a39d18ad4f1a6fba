// When the reader thread sleeps through the start of a due block: only after blocks were seen
// trickling in, with a look at the first bytes every few blocks, and never again once a look
// found a block that came whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "link/start_sleep.h"

namespace q417::testing {
namespace {

// The choices for `blocks` due blocks in a row; each look finds the block in part (paced) or whole.
std::vector<bool> Choices(StartSleep& s, int blocks, bool paced) {
  std::vector<bool> slept;
  for (int i = 0; i < blocks; ++i) {
    const bool through = s.SleepThroughStart();
    slept.push_back(through);
    if (!through) {
      s.FirstBytes(!paced);
      if (paced) s.RestSlept();
    }
  }
  return slept;
}

TEST(StartSleep, OnlyOnALineSeenAtItsPaceAndWithALookEveryFewBlocks) {
  StartSleep fresh;
  EXPECT_EQ(Choices(fresh, 3, false), std::vector<bool>(3, false)) << "a fast line is never slept for";

  StartSleep paced;
  const std::vector<bool> seen = Choices(paced, 1 + 2 * StartSleep::kLookEvery, true);
  EXPECT_FALSE(seen[0]) << "the first block is looked at";
  int looks = 0;
  for (size_t i = 1; i < seen.size(); ++i) looks += seen[i] ? 0 : 1;
  EXPECT_EQ(looks, 2) << "one look in every " << StartSleep::kLookEvery << " blocks";

  // The line turned fast: the next look ends the sleeps.
  const std::vector<bool> after = Choices(paced, 2 * StartSleep::kLookEvery, false);
  const auto firstLook = std::find(after.begin(), after.end(), false);
  ASSERT_NE(firstLook, after.end());
  EXPECT_TRUE(std::all_of(firstLook, after.end(), [](bool b) { return !b; }));
  EXPECT_LE(firstLook - after.begin(), StartSleep::kLookEvery - 1);
}

TEST(StartSleep, AControlByteAtTheFirstWakeSaysNothingOfTheLine) {
  StartSleep s;
  Choices(s, 1, true);  // seen paced
  // A look that found a part of a block, then more of it slept for: still paced.
  for (int i = 0; i < StartSleep::kLookEvery; ++i)
    if (!s.SleepThroughStart()) {
      s.FirstBytes(false);
      s.RestSlept();
    }
  EXPECT_TRUE(s.SleepThroughStart());
  // Whole bytes at a first wake outside a look (an upload's ACK) change nothing.
  s.FirstBytes(true);
  EXPECT_TRUE(s.SleepThroughStart());
}

}  // namespace
}  // namespace q417::testing
