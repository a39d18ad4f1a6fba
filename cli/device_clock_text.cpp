/*
 * Converts between the device's BCD clock bytes and text or PC time. Both directions take the
 * century from q417::ShownCentury, so a date that ClockFromText accepts is shown by ClockText as
 * the same date. The two functions that make bytes fill a ClockFields in the order year, month,
 * day, hour, minute, second and leave the packing to EncodeBcdClock.
 */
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
  // The bytes 24 03 05 09 07 00 give century 20 and year 24, hence 2024-03-05 09:07:00.
  const int year = q417::ShownCentury(bcd[0]) * 100 + (*f)[0];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", year, (*f)[1], (*f)[2], (*f)[3], (*f)[4], (*f)[5]);
  return text;
}

namespace {

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysIn(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // month must be 1 to 12, as it indexes the table; ClockFromText tests it first.
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// The digits of text at the places where pattern has a 'd'; its other characters must match.
std::optional<std::string> DigitsIn(const std::string& text, const std::string& pattern) {
  if (text.size() != pattern.size()) return std::nullopt;
  std::string digits;
  for (size_t i = 0; i < text.size(); ++i) {
    if (pattern[i] != 'd') {
      if (text[i] != pattern[i]) return std::nullopt;
    } else if (text[i] >= '0' && text[i] <= '9') {
      digits += text[i];
    } else {
      return std::nullopt;
    }
  }
  return digits;
}

}  // namespace

std::optional<std::string> ClockFromText(const std::string& text) {
  int year = 0;
  std::string digits;
  if (const auto twelve = DigitsIn(text, "dddddddddddd")) {
    digits = *twelve;
    const int yy = std::stoi(digits.substr(0, 2));
    year = q417::ShownCentury(q417::ToBcd(yy)) * 100 + yy;
  } else if (const auto shown = DigitsIn(text, "dddd-dd-dd dd:dd:dd")) {
    year = std::stoi(shown->substr(0, 4));
    // The device keeps two digits, read back in the century ClockText shows.
    const int yy = year % 100;
    // 1950 is refused: its 50 would be read back as 2050.
    if (year / 100 != q417::ShownCentury(q417::ToBcd(yy))) return std::nullopt;
    // Drops the century, which leaves the same twelve digits as the short form.
    digits = shown->substr(2);
  } else {
    return std::nullopt;
  }
  q417::ClockFields f{};
  for (int i = 0; i < q417::kDateTimeSize; ++i) f[i] = std::stoi(digits.substr(2 * i, 2));
  // The order matters: the month is known to be in range before DaysIn runs. 2023-02-29 fails
  // here, 2024-02-29 passes.
  if (f[1] < 1 || f[1] > 12 || f[2] < 1 || f[2] > DaysIn(year, f[1]) || f[3] > 23 || f[4] > 59 || f[5] > 59)
    return std::nullopt;
  uint8_t bcd[q417::kDateTimeSize];
  q417::EncodeBcdClock(f, bcd);
  // The size is given because the bytes may be zero, as at midnight; a C string would end there.
  return std::string(reinterpret_cast<const char*>(bcd), sizeof bcd);
}

std::string ClockFromLocalTime(std::time_t now) {
  std::tm t{};
  localtime_r(&now, &t);
  // tm_year counts from 1900 and tm_mon from 0: 2024 is 124, which gives 24. A leap second, 60,
  // becomes 59.
  const q417::ClockFields fields = {t.tm_year % 100, t.tm_mon + 1, t.tm_mday,
                                    t.tm_hour,       t.tm_min,     std::min(t.tm_sec, 59)};
  uint8_t bcd[q417::kDateTimeSize];
  q417::EncodeBcdClock(fields, bcd);
  return std::string(reinterpret_cast<const char*>(bcd), sizeof bcd);
}

}  // namespace vantrel
