// Whether bytes hold a whole packet with a matching checksum: what the tests' scripted devices
// and request drivers check of what they receive. The library and the emulator parse packets
// their own ways and need no such test.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/little_endian.h"
#include "link/packet.h"
#include "link/protocol.h"

namespace q417::testing {

inline bool PacketIntact(const uint8_t* bytes, size_t available) {
  if (available < kPacketHeaderSize) return false;
  const size_t length = ReadU16(bytes + 2);
  if (length < kPacketHeaderSize || available < length + 1) return false;
  return bytes[length] == PacketChecksum(bytes, length);
}

}  // namespace q417::testing
