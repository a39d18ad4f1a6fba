// The emulated clock to and from its six packed-BCD bytes (common/bcd_clock.h), its two-digit
// years read in the clock's own hundred years.
#pragma once

#include <cstdint>
#include <optional>

#include "emulator/calendar_time.h"

namespace vsim {

// Writes q417::kDateTimeSize bytes (common/bcd_clock.h).
void EncodeBcdDateTime(const CalendarTime& t, uint8_t* out);
// Empty for a nibble above 9 or a field out of range (a day the month does not have included).
// Years 80-99 are 1980-1999, 00-79 are 2000-2079.
std::optional<CalendarTime> DecodeBcdDateTime(const uint8_t* in);

}  // namespace vsim
