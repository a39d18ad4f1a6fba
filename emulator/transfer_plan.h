// The block transfer a response announces, carried out once the PC has acknowledged it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vsim {

struct TransferPlan {
  // Download: the file as it was when the request came.
  std::vector<uint8_t> contents;
  // Upload: where the file goes and what it is given; system-file write: size only.
  std::string path;
  uint32_t size = 0;
  uint16_t date = 0;
  uint16_t time = 0;
  uint8_t attributes = 0;
};

}  // namespace vsim
