/*
 * Converts between Unix seconds and DOS date and time through the C library's local time zone,
 * clamping on the way in. Odd seconds are rounded down, so 12:00:31 comes back as 12:00:30.
 */
#include "common/dos_time.h"

#include <ctime>

namespace q417 {

DosDateTime DosFromLocalTime(int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm local{};
  DosDateTime dos;
  if (!localtime_r(&t, &local)) return dos;
  const int year = local.tm_year + 1900;
  if (year < 1980) return dos;
  if (year > 2107) return DosDateTime{2107, 12, 31, 23, 59, 58};
  dos.year = year;
  dos.month = local.tm_mon + 1;
  dos.day = local.tm_mday;
  dos.hour = local.tm_hour;
  dos.minute = local.tm_min;
  // A leap second would not fit in five bits of two-second steps.
  dos.second = local.tm_sec > 59 ? 58 : local.tm_sec & ~1;
  return dos;
}

int64_t LocalTimeFromDos(uint16_t date, uint16_t time) {
  const DosDateTime dos = FromDos(date, time);
  std::tm local{};
  local.tm_year = dos.year - 1900;
  // mktime normalizes fields out of range: a date word of 0 gives month 0 and day 0 of 1980, which
  // becomes 30 November 1979.
  local.tm_mon = dos.month - 1;
  local.tm_mday = dos.day;
  local.tm_hour = dos.hour;
  local.tm_min = dos.minute;
  local.tm_sec = dos.second;
  local.tm_isdst = -1;  // whatever daylight saving applied then
  return static_cast<int64_t>(std::mktime(&local));
}

}  // namespace q417
