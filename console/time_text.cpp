#include "console/time_text.h"

#include <cstdio>

namespace {
constexpr uint8_t kLastYearOf2000s = 0x50;
}

QString TimeText(const uint8_t b[6]) {
  const char* format = b[0] <= kLastYearOf2000s ? "20%02X.%2X.%2X %2X:%02X:%02X" : "19%02X.%2X.%2X %2X:%02X:%02X";
  char text[64] = {};
  std::snprintf(text, sizeof text, format, unsigned{b[0]}, unsigned{b[1]}, unsigned{b[2]}, unsigned{b[3]},
                unsigned{b[4]}, unsigned{b[5]});
  return QString::fromLatin1(text);
}
