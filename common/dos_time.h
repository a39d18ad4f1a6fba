// DOS packed date and time, as the device's disk operating system keeps them.
#pragma once

#include <cstdint>

namespace q417 {

struct DosDateTime {
  int year = 1980;  // 1980..2107
  int month = 1, day = 1;
  int hour = 0, minute = 0, second = 0;  // seconds are kept in steps of two
};

// time = hour * 2048 + minute * 32 + second / 2
inline uint16_t DosTime(const DosDateTime& t) {
  return static_cast<uint16_t>(t.hour * 2048 + t.minute * 32 + t.second / 2);
}
// date = (year - 1980) * 512 + month * 32 + day
inline uint16_t DosDate(const DosDateTime& t) {
  return static_cast<uint16_t>((t.year - 1980) * 512 + t.month * 32 + t.day);
}
inline DosDateTime FromDos(uint16_t date, uint16_t time) {
  DosDateTime t;
  t.year = 1980 + (date >> 9);
  t.month = (date >> 5) & 0x0F;
  t.day = date & 0x1F;
  t.hour = time >> 11;
  t.minute = (time >> 5) & 0x3F;
  t.second = (time & 0x1F) * 2;
  return t;
}

// DOS dates and times stand for local time. A time DOS cannot hold is clamped to
// 1980-01-01 00:00:00 or 2107-12-31 23:59:58.
DosDateTime DosFromLocalTime(int64_t seconds);
int64_t LocalTimeFromDos(uint16_t date, uint16_t time);

}  // namespace q417
