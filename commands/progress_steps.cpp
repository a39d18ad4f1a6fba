/*
 * Turns the blocks handled into a percentage and raises the caller's step count towards it.
 */
#include "commands/progress_steps.h"

#include "link/block.h"

namespace q417 {
namespace {

constexpr double kFullPercent = 100.0;
constexpr int kPercentPerStep = 3;

}  // namespace

int StepProgress(int32_t blockNumber, int32_t size, int steps) {
  // Stays at full when size is zero or negative.
  double percent = kFullPercent;
  if (size > 0) percent = static_cast<double>(blockNumber) * kBlockDataSize * kFullPercent / size;
  if (percent > kFullPercent) percent = kFullPercent;
  while (kPercentPerStep * (steps + 1) <= percent && steps < kProgressSteps) ++steps;
  // At 10 percent, 2 becomes 3: 9 fits, 12 does not.
  return steps;
}

}  // namespace q417
