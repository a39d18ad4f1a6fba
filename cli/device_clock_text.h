// The device's clock: six packed-BCD bytes YY MM DD hh mm ss.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

namespace vantrel {

// "YYYY-MM-DD hh:mm:ss" in the century of q417::ShownCentury (as Morvane shows
// them). Bytes that are not BCD are shown as hex.
std::string ClockText(const uint8_t bcd[6]);
// Twelve digits YYMMDDhhmmss to BCD; nullopt when it is not twelve digits.
std::optional<std::string> ClockFromDigits(const std::string& digits);
// The PC's local time as BCD.
std::string ClockFromLocalTime(std::time_t now);

}  // namespace vantrel
