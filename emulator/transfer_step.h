// What a block transfer does with one event: bytes to send, and whether it is over.
#pragma once

#include <cstdint>
#include <vector>

namespace vsim {

enum class TransferEnd {
  kRunning,
  kCompleted,  // the PC's ACK of our EOT, or its EOT after the whole file
  kAbandoned,  // CAN from either side, or a PC that does not keep to the transfer
};

struct TransferStep {
  std::vector<uint8_t> send;
  // The event was an answer the transfer understood, not line noise: the device's patience
  // with a silent PC starts over.
  bool heard = false;
  TransferEnd end = TransferEnd::kRunning;
};

}  // namespace vsim
