// One intact request as the device's operation handlers see it.
#pragma once

#include <cstdint>
#include <vector>

namespace vsim {

struct Request {
  uint8_t op = 0;
  uint8_t sub = 0;
  // The bytes between the length field and the checksum.
  std::vector<uint8_t> payload;
};

}  // namespace vsim
