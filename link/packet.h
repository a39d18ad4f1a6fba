// Command packet framing: checksums; the fields are little-endian (common/little_endian.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/little_endian.h"

namespace q417 {

// 8-bit sum, carry discarded.
uint8_t Sum8(const uint8_t* bytes, size_t n);

// One's complement of Sum8: the checksum that ends every packet.
inline uint8_t PacketChecksum(const uint8_t* bytes, size_t n) { return static_cast<uint8_t>(~Sum8(bytes, n)); }

// A whole packet as it goes on the wire: op, sub, length = 4 + payload size, payload, checksum.
std::vector<uint8_t> FramePacket(uint8_t op, uint8_t sub, const uint8_t* payload, size_t payloadSize);

// The three-byte negotiation answer in force for this process.
std::array<uint8_t, 3> NegoAnswer();

}  // namespace q417
