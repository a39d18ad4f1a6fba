#pragma once

namespace q417 {

// Busy-waits n milliseconds on the steady clock, so short line pulses are not stretched by
// the scheduler. Returns 1.
int DelayMs(int n);

}  // namespace q417
