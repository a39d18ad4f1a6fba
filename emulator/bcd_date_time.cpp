#include "emulator/bcd_date_time.h"

#include "link/payloads.h"

namespace vsim {
namespace {

uint8_t ToBcd(int value) { return static_cast<uint8_t>((value / 10) << 4 | value % 10); }

// -1 for a nibble that is not a decimal digit.
int FromBcd(uint8_t b) {
  const int tens = b >> 4, ones = b & 0x0F;
  return tens > 9 || ones > 9 ? -1 : tens * 10 + ones;
}

}  // namespace

void EncodeBcdDateTime(const CalendarTime& t, uint8_t* out) {
  const int fields[] = {t.year % 100, t.month, t.day, t.hour, t.minute, t.second};
  for (int i = 0; i < q417::kDateTimeSize; ++i) out[i] = ToBcd(fields[i]);
}

std::optional<CalendarTime> DecodeBcdDateTime(const uint8_t* in) {
  int fields[q417::kDateTimeSize];
  for (int i = 0; i < q417::kDateTimeSize; ++i) {
    fields[i] = FromBcd(in[i]);
    if (fields[i] < 0) return std::nullopt;
  }
  const int year = kFirstClockYear + (fields[0] - kFirstClockYear % 100 + kClockYears) % kClockYears;
  const CalendarTime t{year, fields[1], fields[2], fields[3], fields[4], fields[5]};
  if (!IsValidCalendarTime(t)) return std::nullopt;
  return t;
}

}  // namespace vsim
