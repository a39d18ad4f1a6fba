// What the emulated device saw, for tests to read back.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vsim {

// What went on in block transfers.
struct TransferCounters {
  // Blocks put on the line (downloads), resends included, and of those the resends.
  uint32_t blocksSent = 0;
  uint32_t blocksResent = 0;
  // Complete blocks from the PC (uploads, system-file writes), damaged and repeated ones
  // included; those answered with NAK (damaged, a fault knob, a stalled partial block); those
  // that came again after our ACK and were acknowledged, not stored.
  uint32_t blocksReceived = 0;
  uint32_t blocksRefused = 0;
  uint32_t blocksRepeated = 0;
  // ACK and NAK bytes from the PC while a transfer runs.
  uint32_t acks = 0;
  uint32_t naks = 0;
  uint32_t completed = 0;
  // Ended by CAN from either side or by a silent PC; nothing stored.
  uint32_t abandoned = 0;
};

struct DeviceCounters {
  // Intact requests per op, refused ones included.
  std::array<uint32_t, 256> requests{};
  // Control bytes received outside a packet and outside a transfer. An ACK only counts while
  // a response awaits its answer: anywhere else 0x06 is the first byte of a reset request.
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
  TransferCounters transfer;
  // Every byte received, oldest first (only the newest kReceivedLogLimit are kept).
  std::vector<uint8_t> received;

  static constexpr size_t kReceivedLogLimit = 1 << 20;
};

}  // namespace vsim
