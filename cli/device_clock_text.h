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
// "YYYY-MM-DD hh:mm:ss" (as ClockText shows it, years 1951 to 2050) or twelve digits
// YYMMDDhhmmss to BCD; nullopt for another form or a time that does not exist (02-30, 24:00).
std::optional<std::string> ClockFromText(const std::string& text);
// The PC's local time as BCD.
std::string ClockFromLocalTime(std::time_t now);

}  // namespace vantrel
