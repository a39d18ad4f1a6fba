#include "emulator/line_pacer.h"

#include <algorithm>
#include <limits>

namespace vsim {

LinePacer::LinePacer(int baud) : m_byteUs(ByteUs(baud)) {}

int64_t LinePacer::ByteUs(int baud) { return baud > 0 ? std::max<int64_t>(1, 10'000'000 / baud) : 0; }

int64_t LinePacer::LineStartUs(int64_t nowUs) const {
  // An idle line earns no credit beyond the catch-up window: a burst after a pause would
  // be faster than the line.
  return std::max(m_freeAtUs, nowUs - kCatchUpUs);
}

size_t LinePacer::Allowance(int64_t nowUs) const {
  if (!Paced()) return std::numeric_limits<size_t>::max();
  const int64_t start = LineStartUs(nowUs);
  if (nowUs < start) return 0;
  return static_cast<size_t>(1 + (nowUs - start) / m_byteUs);
}

void LinePacer::Sent(size_t count, int64_t nowUs) {
  if (!Paced()) return;
  m_freeAtUs = LineStartUs(nowUs) + static_cast<int64_t>(count) * m_byteUs;
}

int64_t LinePacer::NextSlotUs(int64_t nowUs) const { return Paced() ? std::max(m_freeAtUs, nowUs) : nowUs; }

}  // namespace vsim
