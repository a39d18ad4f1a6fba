#include "cli/device_clock_text.h"

#include <algorithm>
#include <cstdio>

#include "common/bcd_clock.h"

namespace vantrel {

std::string ClockText(const uint8_t bcd[6]) {
  char text[40];
  const std::optional<q417::ClockFields> f = q417::DecodeBcdClock(bcd);
  if (!f) {
    std::snprintf(text, sizeof text, "%02X %02X %02X %02X %02X %02X", bcd[0], bcd[1], bcd[2], bcd[3], bcd[4], bcd[5]);
    return text;
  }
  const int year = q417::ShownCentury(bcd[0]) * 100 + (*f)[0];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", year, (*f)[1], (*f)[2], (*f)[3], (*f)[4], (*f)[5]);
  return text;
}

std::optional<std::string> ClockFromDigits(const std::string& digits) {
  if (digits.size() != 2 * q417::kDateTimeSize || digits.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  std::string bcd;
  for (int i = 0; i < q417::kDateTimeSize; ++i)
    bcd += static_cast<char>(q417::ToBcd((digits[2 * i] - '0') * 10 + (digits[2 * i + 1] - '0')));
  return bcd;
}

std::string ClockFromLocalTime(std::time_t now) {
  std::tm t{};
  localtime_r(&now, &t);
  const q417::ClockFields fields = {t.tm_year % 100, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, std::min(t.tm_sec, 59)};
  uint8_t bcd[q417::kDateTimeSize];
  q417::EncodeBcdClock(fields, bcd);
  return std::string(reinterpret_cast<const char*>(bcd), sizeof bcd);
}

}  // namespace vantrel
