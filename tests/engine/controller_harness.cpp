/*
 * Builds a device response by letting FramePacket frame the status and payload, then sets the sub
 * byte and recomputes the checksum, which that change made stale.
 */
#include "controller_harness.h"

#include "link/packet.h"

namespace q417::testing {

Bytes Response(uint8_t op, uint16_t status, const Bytes& payload, uint8_t sub) {
  Bytes body(2 + payload.size());
  WriteU16(body.data(), status);
  std::copy(payload.begin(), payload.end(), body.begin() + 2);
  Bytes framed = FramePacket(op, 0, body.data(), body.size());
  framed[1] = sub;
  framed.back() = PacketChecksum(framed.data(), framed.size() - 1);
  return framed;
}

}  // namespace q417::testing
