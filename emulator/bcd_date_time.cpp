/*
 * Converts between calendar times and six BCD bytes, dropping the century on the way out and
 * restoring it on the way in.
 */
#include "emulator/bcd_date_time.h"

#include "common/bcd_clock.h"

namespace vsim {

void EncodeBcdDateTime(const CalendarTime& t, uint8_t* out) {
  q417::EncodeBcdClock({t.year % 100, t.month, t.day, t.hour, t.minute, t.second}, out);
}

std::optional<CalendarTime> DecodeBcdDateTime(const uint8_t* in) {
  const std::optional<q417::ClockFields> f = q417::DecodeBcdClock(in);
  if (!f) return std::nullopt;
  // Adding kClockYears keeps the remainder from going negative: 25 gives (25 - 80 + 100) % 100 =
  // 45, hence 2025.
  const int year = kFirstClockYear + ((*f)[0] - kFirstClockYear % 100 + kClockYears) % kClockYears;
  const CalendarTime t{year, (*f)[1], (*f)[2], (*f)[3], (*f)[4], (*f)[5]};
  if (!IsValidCalendarTime(t)) return std::nullopt;
  return t;
}

}  // namespace vsim
