// The device's running clock. It has no time source of its own: the device tells it the time
// of its injected millisecond clock, and it counts whole seconds on from the last setting.
#pragma once

#include <cstdint>

#include "emulator/calendar_time.h"

namespace vsim {

class DeviceClock {
 public:
  // Reads `start` at device time 0.
  explicit DeviceClock(const CalendarTime& start = {}) : m_baseSeconds(SecondsSinceFirstYear(start)) {}

  // Device time in milliseconds; an earlier time than before is ignored.
  void Advance(int64_t nowMs);
  CalendarTime Now() const;
  // The clock reads t now and runs on from there; t must be valid.
  void Set(const CalendarTime& t);

 private:
  int64_t m_baseSeconds = 0;
  int64_t m_baseMs = 0;
  int64_t m_nowMs = 0;
};

}  // namespace vsim
