// What an upload request says about the file to come: 16-bit n, n name bytes, 32-bit signed
// size, DOS time, DOS date, attribute byte.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vsim {

struct UploadDescription {
  std::string name;
  int32_t size = 0;
  uint16_t time = 0;
  uint16_t date = 0;
  uint8_t attributes = 0;
};

// 0; kInvalidData when n and the payload's length do not agree or the name holds a NUL;
// kPathNotFound for n of 0 or above the upload name limit. The size is taken as it comes.
uint16_t ReadUploadDescription(const std::vector<uint8_t>& payload, UploadDescription& description);

}  // namespace vsim
