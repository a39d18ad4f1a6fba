/*
 * Keeps a calendar second and the device millisecond it was set at, and adds the whole seconds
 * since.
 */
#include "emulator/device_clock.h"

namespace vsim {

void DeviceClock::Advance(int64_t nowMs) {
  if (nowMs > m_nowMs) m_nowMs = nowMs;
}

CalendarTime DeviceClock::Now() const { return CalendarFromSeconds(m_baseSeconds + (m_nowMs - m_baseMs) / 1000); }

void DeviceClock::Set(const CalendarTime& t) {
  m_baseSeconds = SecondsSinceFirstYear(t);
  m_baseMs = m_nowMs;
}

}  // namespace vsim
