// What the directory listing dialog shows, as plain values; it answers nothing.
#pragma once

#include <QString>
#include <cstdint>

namespace morvane {

struct ListingView {
  QString caption;                // window title
  const char* entries = nullptr;  // count records of 22 bytes, not owned
  int32_t count = 0;
  int32_t freeBytes = 0;
};

}  // namespace morvane
