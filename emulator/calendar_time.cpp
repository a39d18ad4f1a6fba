/*
 * Does the emulated clock's calendar arithmetic by way of day numbers counted from 1970-01-01.
 * Times become seconds since the clock's first year and back, and the clock wraps at the end of
 * its hundred years.
 */
#include "emulator/calendar_time.h"

#include <ctime>

namespace vsim {
namespace {

constexpr int64_t kSecondsPerDay = 86400;

// Days since 1970-01-01 of a Gregorian date (H. Hinnant's days_from_civil).
int64_t DaysFromCivil(int year, int month, int day) {
  // Years are counted from March, so a leap day falls at the end of its year. 1970-01-01 becomes
  // year 1969 with era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 + 135080 - 719468 = 0.
  year -= month <= 2;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t yoe = year - era * 400;
  const int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// The inverse of DaysFromCivil. Day 0 gives doe 135080, yoe 369, doy 306 and mp 10, which is
// January, so the March-based year 1969 goes up by one to 1970.
void CivilFromDays(int64_t days, int& year, int& month, int& day) {
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t doe = days - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

const int64_t kFirstDay = DaysFromCivil(kFirstClockYear, 1, 1);
// Uses kFirstDay, which must stay declared above it. The hundred years come to more seconds than a
// signed 32-bit integer holds, hence int64_t.
const int64_t kClockSeconds = (DaysFromCivil(kFirstClockYear + kClockYears, 1, 1) - kFirstDay) * kSecondsPerDay;

}  // namespace

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

bool IsValidCalendarTime(const CalendarTime& t) {
  // The month is tested before DaysInMonth is called, and the year is needed to judge February
  // 29th.
  return t.year >= kFirstClockYear && t.year < kFirstClockYear + kClockYears && t.month >= 1 && t.month <= 12 &&
         t.day >= 1 && t.day <= DaysInMonth(t.year, t.month) && t.hour >= 0 && t.hour <= 23 && t.minute >= 0 &&
         t.minute <= 59 && t.second >= 0 && t.second <= 59;
}

// Does not check its input; the fields are expected to form a valid time.
int64_t SecondsSinceFirstYear(const CalendarTime& t) {
  const int64_t days = DaysFromCivil(t.year, t.month, t.day) - kFirstDay;
  return days * kSecondsPerDay + t.hour * 3600 + t.minute * 60 + t.second;
}

CalendarTime CalendarFromSeconds(int64_t seconds) {
  seconds %= kClockSeconds;
  // The remainder of a negative number is negative in C++, so a full span is added: -1 becomes the
  // last second of the clock's last year.
  if (seconds < 0) seconds += kClockSeconds;
  CalendarTime t;
  CivilFromDays(kFirstDay + seconds / kSecondsPerDay, t.year, t.month, t.day);
  const int64_t inDay = seconds % kSecondsPerDay;
  t.hour = static_cast<int>(inDay / 3600);
  t.minute = static_cast<int>(inDay / 60 % 60);
  t.second = static_cast<int>(inDay % 60);
  return t;
}

CalendarTime HostCalendarNow() {
  const time_t now = ::time(nullptr);
  tm local{};
  CalendarTime t;
  // If the conversion fails, the default CalendarTime is returned.
  if (!localtime_r(&now, &local)) return t;
  // Years move in steps of a hundred, so a February 29th lands on a leap year again.
  const int offset = (local.tm_year + 1900 - kFirstClockYear) % kClockYears;
  // A host year of 2085 gives offset 5 and shows as 1985; 1975 gives -5, then 95, and shows as
  // 2075.
  t.year = kFirstClockYear + (offset < 0 ? offset + kClockYears : offset);
  t.month = local.tm_mon + 1;
  t.day = local.tm_mday;
  t.hour = local.tm_hour;
  t.minute = local.tm_min;
  // A leap second is not a time the clock can show.
  t.second = local.tm_sec > 59 ? 59 : local.tm_sec;
  return t;
}

// DOS times count seconds in steps of two, so the lowest bit is cleared: 59 becomes 58.
q417::DosDateTime ToDos(const CalendarTime& t) {
  return q417::DosDateTime{t.year, t.month, t.day, t.hour, t.minute, t.second & ~1};
}

}  // namespace vsim
