// Holds the device's output to a line speed: one byte per 10 bit times (8N1), so a test can
// see how the library copes with bytes that trickle in at a real baud rate.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vsim {

class LinePacer {
 public:
  // Lateness of the sending thread that may be caught up in one burst.
  static constexpr int64_t kCatchUpUs = 2000;

  // 0: no pacing.
  explicit LinePacer(int baud = 0);

  // Time one byte takes on the line at baud (0 for 0).
  static int64_t ByteUs(int baud);

  bool Paced() const { return m_byteUs > 0; }
  // Bytes that may be written at nowUs.
  size_t Allowance(int64_t nowUs) const;
  // count bytes were written at nowUs.
  void Sent(size_t count, int64_t nowUs);
  // When the next byte may be written.
  int64_t NextSlotUs(int64_t nowUs) const;

 private:
  int64_t LineStartUs(int64_t nowUs) const;

  int64_t m_byteUs = 0;
  int64_t m_freeAtUs = 0;
};

}  // namespace vsim
