// What the emulated device saw, for tests to read back.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace vsim {

struct DeviceCounters {
  // Intact requests per op, refused ones included.
  std::array<uint32_t, 256> requests{};
  // Control bytes received outside a packet. An ACK only counts while a response awaits its
  // answer: anywhere else 0x06 is the first byte of a reset request.
  uint32_t acks = 0;
  uint32_t naks = 0;
  uint32_t cans = 0;
  // Negotiation answers recognised.
  uint32_t answers = 0;
  // Complete packets whose checksum did not match (each answered with NAK).
  uint32_t badChecksums = 0;
  // Partial packets dropped after a second of silence.
  uint32_t droppedPartials = 0;
  // Bytes dropped while looking for a packet with a possible length.
  uint32_t resyncBytes = 0;
  // Every byte received, oldest first (only the newest kReceivedLogLimit are kept).
  std::vector<uint8_t> received;

  static constexpr size_t kReceivedLogLimit = 1 << 20;
};

}  // namespace vsim
