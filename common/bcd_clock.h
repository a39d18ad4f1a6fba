// The device's clock as it travels: six packed-BCD bytes YY MM DD hh mm ss, two decimal
// digits each, tens in the high nibble. The clock has no century; who shows a year picks one.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace q417 {

constexpr int kDateTimeSize = 6;

// The year within its century, month, day, hour, minute, second.
using ClockFields = std::array<int, kDateTimeSize>;

inline bool IsBcd(uint8_t b) { return (b >> 4) <= 9 && (b & 0x0F) <= 9; }
// value is 0..99.
inline uint8_t ToBcd(int value) { return static_cast<uint8_t>((value / 10) << 4 | value % 10); }

// nullopt when a byte holds a nibble above 9; the fields are not checked against a calendar.
std::optional<ClockFields> DecodeBcdClock(const uint8_t* bytes);
// Writes kDateTimeSize bytes.
void EncodeBcdClock(const ClockFields& fields, uint8_t* bytes);

// The century Morvane and the command line show a two-digit year in: 20 up to 50, else 19.
// The byte is compared as it is, so that a year that is not BCD is shown in a century too.
int ShownCentury(uint8_t bcdYear);

}  // namespace q417
