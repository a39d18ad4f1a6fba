// The device's date and time, six packed BCD bytes (year, month, day, hour, minute,
// second), as the console shows it. Two-digit years up to 50 are 20xx, the rest 19xx.
#pragma once

#include <QString>
#include <cstdint>

QString TimeText(const uint8_t bcd[6]);
