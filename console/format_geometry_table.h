// The disk geometries a format may use, per flash-memory size (0 = 512KB, 1 = 2MB,
// 2 = 4MB), and their display text.
#pragma once

#include <QString>
#include <cstdint>

#include "console/format_geometry.h"

namespace morvane {

class FormatGeometryTable {
 public:
  static constexpr int32_t kFlashKindCount = 3;

  // Number of rows of a size (4 - flashKind); 0 for a size that does not exist.
  static int32_t RowCount(int32_t flashKind);
  // Fills out from row choice of the size, or from the size's default row when choice is
  // not one of its rows; returns the row used. A size that does not exist gives an all-zero
  // geometry and -1.
  static int32_t Lookup(int32_t flashKind, int32_t choice, FormatGeometry& out);
  // "B %d S %d C %d H %d": block, sector, cluster, header.
  static QString Text(const FormatGeometry& g);
};

}  // namespace morvane
