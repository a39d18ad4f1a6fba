// Bytes the device sends, with the time they are due on the line.
#pragma once

#include <cstdint>
#include <vector>

namespace vsim {

struct OutputChunk {
  int64_t dueMs = 0;
  std::vector<uint8_t> bytes;
};

}  // namespace vsim
