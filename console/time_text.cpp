#include "console/time_text.h"

#include <cstdio>

#include "common/bcd_clock.h"

namespace morvane {

QString TimeText(const uint8_t b[6]) {
  // Each byte shown as its two hex digits: BCD reads as decimal, anything else stays visible.
  char text[64] = {};
  std::snprintf(text, sizeof text, "%d%02X.%2X.%2X %2X:%02X:%02X", q417::ShownCentury(b[0]), unsigned{b[0]},
                unsigned{b[1]}, unsigned{b[2]}, unsigned{b[3]}, unsigned{b[4]}, unsigned{b[5]});
  return QString::fromLatin1(text);
}

}  // namespace morvane
