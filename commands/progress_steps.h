// How far the progress bar has come after a transfer block: 33 steps of 3 percent.
#pragma once

#include <cstdint>

namespace q417 {

constexpr int kProgressSteps = 33;

// The bar's new step count after block blockNumber (counted from 1) of a size-byte transfer
// has been handled, given the steps it has made so far. The bar only moves forward, and
// reaches its end at 99 percent.
int StepProgress(int32_t blockNumber, int32_t size, int steps);

}  // namespace q417
