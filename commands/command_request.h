// The argument block of one call: the request packet as it goes on the wire (without its
// checksum), and the port settings of the call.
#pragma once

#include <cstdint>
#include <cstring>

#include "link/packet.h"
#include "link/protocol.h"

namespace q417 {

constexpr int kMaxPayload = 256;

struct CommandRequest {
  uint8_t packet[kPacketHeaderSize + kMaxPayload] = {0, 0, kPacketHeaderSize, 0};
  int32_t port = 0;
  int32_t baudCode = 0;

  uint8_t op() const { return packet[0]; }
  uint8_t sub() const { return packet[1]; }
  int length() const { return ReadU16(packet + 2); }
  uint8_t* payload() { return packet + kPacketHeaderSize; }

  void Set(uint8_t op, uint8_t sub, int payloadSize) {
    packet[0] = op;
    packet[1] = sub;
    WriteU16(packet + 2, static_cast<uint16_t>(kPacketHeaderSize + payloadSize));
  }
};

}  // namespace q417
