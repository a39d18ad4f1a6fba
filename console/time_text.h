// The device's date and time, six packed BCD bytes (year, month, day, hour, minute,
// second), as the console shows it, in the century of q417::ShownCentury.
#pragma once

#include <QString>
#include <cstdint>

namespace morvane {

QString TimeText(const uint8_t bcd[6]);

}  // namespace morvane
