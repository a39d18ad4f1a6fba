/*
 * Converts the six clock bytes to numbers and back, and picks a century for a two-digit year.
 */
#include "common/bcd_clock.h"

namespace q417 {
namespace {

constexpr int kLastShownYearOf2000s = 50;

}  // namespace

std::optional<ClockFields> DecodeBcdClock(const uint8_t* bytes) {
  ClockFields fields{};
  for (int i = 0; i < kDateTimeSize; ++i) {
    if (!IsBcd(bytes[i])) return std::nullopt;
    // 0x59 gives 5 * 10 + 9 = 59.
    fields[i] = (bytes[i] >> 4) * 10 + (bytes[i] & 0x0F);
  }
  return fields;
}

void EncodeBcdClock(const ClockFields& fields, uint8_t* bytes) {
  for (int i = 0; i < kDateTimeSize; ++i) bytes[i] = ToBcd(fields[i]);
}

// BCD bytes sort like their numbers, so 0x50 gives 20 and 0x51 gives 19.
int ShownCentury(uint8_t bcdYear) { return bcdYear <= ToBcd(kLastShownYearOf2000s) ? 20 : 19; }

}  // namespace q417
