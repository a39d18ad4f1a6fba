// Which listed entry goes out damaged, and how: as erased flash reads.
#pragma once

#include <cstddef>

namespace vsim {

// The field of a listed entry that reads as erased flash (all 0xFF).
enum class EntryField { kTime, kDate, kEntryValue, kAttributes, kName };

struct DamagedEntry {
  // Counted from 0 over the whole listing, across pages.
  size_t position = 0;
  EntryField field = EntryField::kAttributes;
};

}  // namespace vsim
