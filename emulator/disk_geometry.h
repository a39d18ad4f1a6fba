// The four values a format request carries. The emulated flash has no sectors to lay out, so
// they are only kept, for tests to read back.
#pragma once

#include <cstdint>

namespace vsim {

struct DiskGeometry {
  uint16_t block = 0;
  uint16_t sector = 0;
  uint16_t cluster = 0;
  uint16_t header = 0;
  bool operator==(const DiskGeometry&) const = default;
  bool AllZero() const { return *this == DiskGeometry{}; }
};

// What a format with all four values zero lays out, and what a new disk has.
constexpr DiskGeometry kStandardGeometry{64, 512, 4, 1};

}  // namespace vsim
