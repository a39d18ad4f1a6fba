// One transfer block, the same in both directions: SOH, number, its complement, 128 data
// bytes, and the plain 8-bit sum of the data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "link/packet.h"
#include "link/protocol.h"

namespace q417 {

constexpr int kBlockSize = 132;
constexpr int kBlockDataSize = 128;
constexpr int kBlockDataOffset = 3;
constexpr int kBlockSumOffset = 131;

// Builds block `number` (only its low 8 bits travel) from n <= 128 data bytes; the rest of
// the data area is padded with SUB.
inline void BuildBlock(uint8_t* out, int32_t number, const uint8_t* data, size_t n) {
  out[0] = SOH;
  out[1] = static_cast<uint8_t>(number);
  out[2] = static_cast<uint8_t>(~out[1]);
  if (n) std::memcpy(out + kBlockDataOffset, data, n);
  std::memset(out + kBlockDataOffset + n, SUB, kBlockDataSize - n);
  out[kBlockSumOffset] = Sum8(out + kBlockDataOffset, kBlockDataSize);
}

inline bool BlockComplementOk(const uint8_t* block) { return static_cast<uint8_t>(block[1] + block[2]) == 0xFF; }
inline bool BlockSumOk(const uint8_t* block) {
  return block[kBlockSumOffset] == Sum8(block + kBlockDataOffset, kBlockDataSize);
}

}  // namespace q417
