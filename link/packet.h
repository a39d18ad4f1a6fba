// Command packet framing: checksums and little-endian fields.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace q417 {

// 8-bit sum, carry discarded.
uint8_t Sum8(const uint8_t* bytes, size_t n);

// One's complement of Sum8: the checksum that ends every packet.
inline uint8_t PacketChecksum(const uint8_t* bytes, size_t n) { return static_cast<uint8_t>(~Sum8(bytes, n)); }

inline uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t ReadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
inline void WriteU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void WriteU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// A whole packet as it goes on the wire: op, sub, length = 4 + payload size, payload, checksum.
std::vector<uint8_t> FramePacket(uint8_t op, uint8_t sub, const uint8_t* payload, size_t payloadSize);

// True when bytes[0..length] is a complete packet whose checksum matches.
bool PacketIntact(const uint8_t* bytes, size_t available);

// The three-byte negotiation answer in force for this process.
std::array<uint8_t, 3> NegoAnswer();

}  // namespace q417
