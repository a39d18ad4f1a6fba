#include "cli/device_clock_text.h"

#include <algorithm>
#include <cstdio>

namespace vantrel {
namespace {

constexpr int kClockBytes = 6;
constexpr int kLastYearOf2000s = 50;

bool IsBcd(uint8_t b) { return (b >> 4) <= 9 && (b & 0x0F) <= 9; }
int FromBcd(uint8_t b) { return (b >> 4) * 10 + (b & 0x0F); }
char ToBcd(int value) { return static_cast<char>(((value / 10) << 4) | (value % 10)); }

}  // namespace

std::string ClockText(const uint8_t bcd[6]) {
  char text[40];
  for (int i = 0; i < kClockBytes; ++i) {
    if (!IsBcd(bcd[i])) {
      std::snprintf(text, sizeof text, "%02X %02X %02X %02X %02X %02X", bcd[0], bcd[1], bcd[2], bcd[3], bcd[4], bcd[5]);
      return text;
    }
  }
  const int yy = FromBcd(bcd[0]);
  const int year = yy <= kLastYearOf2000s ? 2000 + yy : 1900 + yy;
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", year, FromBcd(bcd[1]), FromBcd(bcd[2]),
                FromBcd(bcd[3]), FromBcd(bcd[4]), FromBcd(bcd[5]));
  return text;
}

std::optional<std::string> ClockFromDigits(const std::string& digits) {
  if (digits.size() != 2 * kClockBytes || digits.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  std::string bcd;
  for (int i = 0; i < kClockBytes; ++i) bcd += ToBcd((digits[2 * i] - '0') * 10 + (digits[2 * i + 1] - '0'));
  return bcd;
}

std::string ClockFromLocalTime(std::time_t now) {
  std::tm t{};
  localtime_r(&now, &t);
  const int fields[kClockBytes] = {t.tm_year % 100, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, std::min(t.tm_sec, 59)};
  std::string bcd;
  for (int value : fields) bcd += ToBcd(value);
  return bcd;
}

}  // namespace vantrel
