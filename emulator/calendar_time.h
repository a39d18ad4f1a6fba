// A date and time of day to the second, as the device's clock keeps it. The clock has no
// century: its two-digit years stand for 1980-2079 (the years a DOS date can hold), and it
// runs from the end of 2079 into 1980 as a two-digit year runs from 79 into 80.
#pragma once

#include <cstdint>

#include "common/dos_time.h"

namespace vsim {

struct CalendarTime {
  int year = 1980;  // 1980..2079
  int month = 1, day = 1;
  int hour = 0, minute = 0, second = 0;
  bool operator==(const CalendarTime&) const = default;
};

constexpr int kFirstClockYear = 1980;
constexpr int kClockYears = 100;

int DaysInMonth(int year, int month);
// In the clock's years, a day the month has, 00:00:00 to 23:59:59.
bool IsValidCalendarTime(const CalendarTime& t);

// Seconds since 1980-01-01 00:00:00; t must be valid.
int64_t SecondsSinceFirstYear(const CalendarTime& t);
// Any count of seconds, wrapped into the clock's hundred years.
CalendarTime CalendarFromSeconds(int64_t seconds);

// The host's local time, its year moved into the clock's years with its last two digits kept.
CalendarTime HostCalendarNow();

// DOS stamps keep seconds in steps of two.
q417::DosDateTime ToDos(const CalendarTime& t);

}  // namespace vsim
