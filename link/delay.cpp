#include "link/delay.h"

#include <chrono>

namespace q417 {

int DelayMs(int n) {
  // Spinning rather than sleeping: a sleep may overshoot by a whole time slice, which would
  // stretch the 1 and 2 ms line pulses the speed adapter is timed by.
  const auto start = std::chrono::steady_clock::now();
  const auto length = std::chrono::milliseconds(n);
  while (std::chrono::steady_clock::now() - start < length) {
  }
  return 1;
}

}  // namespace q417
