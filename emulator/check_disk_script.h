// What the emulated disk check finds, for tests to script.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vsim {

// One problem the disk check reports before its summary.
struct CheckDiskFinding {
  uint8_t kind = 0;
  std::string name;
};

// What every disk check finds: the findings one per request, then the summary.
struct CheckDiskScript {
  // Names longer than this are cut: the response must still fit with its NUL.
  static constexpr size_t kMaxNameLength = 512;
  std::vector<CheckDiskFinding> findings;
  uint16_t destroyedClusters = 0;
  uint16_t floatingClusters = 0;
};

}  // namespace vsim
