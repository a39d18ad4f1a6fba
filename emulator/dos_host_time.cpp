#include "emulator/dos_host_time.h"

namespace vsim {

q417::DosDateTime DosFromHost(time_t t) {
  tm local{};
  q417::DosDateTime dos;
  if (!localtime_r(&t, &local)) return dos;
  const int year = local.tm_year + 1900;
  if (year < 1980) return dos;
  if (year > 2107) return q417::DosDateTime{2107, 12, 31, 23, 59, 58};
  dos.year = year;
  dos.month = local.tm_mon + 1;
  dos.day = local.tm_mday;
  dos.hour = local.tm_hour;
  dos.minute = local.tm_min;
  // A leap second would not fit in five bits of two-second steps.
  dos.second = local.tm_sec > 59 ? 58 : local.tm_sec & ~1;
  return dos;
}

time_t HostFromDos(uint16_t date, uint16_t time) {
  const q417::DosDateTime dos = q417::FromDos(date, time);
  tm local{};
  local.tm_year = dos.year - 1900;
  local.tm_mon = dos.month - 1;
  local.tm_mday = dos.day;
  local.tm_hour = dos.hour;
  local.tm_min = dos.minute;
  local.tm_sec = dos.second;
  local.tm_isdst = -1;
  return mktime(&local);
}

q417::DosDateTime HostNow() { return DosFromHost(::time(nullptr)); }

}  // namespace vsim
