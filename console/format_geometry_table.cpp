/*
 * Holds the permitted geometries as constant rows per flash size and finds one by size and choice.
 * Lookup replaces a choice outside the rows with the size's default, so callers can pass -1 for
 * "none yet".
 */
#include "console/format_geometry_table.h"

#include <array>
#include <span>

namespace morvane {

namespace {

// Rows of each size, in choice order; a size has 4 - flashKind of them.
constexpr FormatGeometry k512KB[] = {{128, 32, 120, 1}, {256, 16, 120, 1}, {512, 8, 120, 1}, {1024, 4, 120, 1}};
// Block times sector is 4096 in each row here and in the 512KB rows, and 8192 in the 4MB rows.
constexpr FormatGeometry k2MB[] = {{256, 16, 240, 2}, {512, 8, 240, 2}, {1024, 4, 240, 2}};
constexpr FormatGeometry k4MB[] = {{512, 16, 240, 2}, {1024, 8, 240, 2}};

struct SizeRows {
  std::span<const FormatGeometry> rows;
  int32_t defaultChoice = 0;
};

// Indexed by flashKind, so the order must stay 512KB, 2MB, 4MB; each default must be a valid row
// of its own size.
constexpr std::array<SizeRows, FormatGeometryTable::kFlashKindCount> kSizes = {{
    {k512KB, 1},
    {k2MB, 1},
    {k4MB, 0},
}};

constexpr char kTextFormat[] = "B %1 S %2 C %3 H %4";

bool KnownSize(int32_t flashKind) { return flashKind >= 0 && flashKind < FormatGeometryTable::kFlashKindCount; }

}  // namespace

int32_t FormatGeometryTable::RowCount(int32_t flashKind) {
  return KnownSize(flashKind) ? static_cast<int32_t>(kSizes[flashKind].rows.size()) : 0;
}

int32_t FormatGeometryTable::Lookup(int32_t flashKind, int32_t choice, FormatGeometry& out) {
  if (!KnownSize(flashKind)) {
    out = FormatGeometry{};
    return -1;
  }
  const SizeRows& size = kSizes[flashKind];
  // For flashKind 1 and choice 3, three rows exist, so the default 1 is used and out becomes 512,
  // 8, 240, 2.
  if (choice < 0 || choice >= static_cast<int32_t>(size.rows.size())) choice = size.defaultChoice;
  out = size.rows[choice];
  return choice;
}

QString FormatGeometryTable::Text(const FormatGeometry& g) {
  return QString::fromLatin1(kTextFormat).arg(g.block).arg(g.sector).arg(g.cluster).arg(g.header);
}

}  // namespace morvane
