// The flash disk's layout for a format. The disk check reuses the same four words for its
// outputs (problem kind, destroyed and floating cluster counts).
#pragma once

#include <cstdint>

namespace morvane {

struct FormatGeometry {
  int32_t block = 0;
  int32_t sector = 0;
  int32_t cluster = 0;
  int32_t header = 0;
};

}  // namespace morvane
