/*
 * Builds the exact bytes a command puts on the wire, and picks the three-byte word that answers
 * the greeting.
 */
#include "link/packet.h"

#include <cstdlib>
#include <cstring>

#include "link/protocol.h"

namespace q417 {

uint8_t Sum8(const uint8_t* bytes, size_t n) {
  uint8_t sum = 0;
  for (size_t i = 0; i < n; ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
  return sum;
}

std::vector<uint8_t> FramePacket(uint8_t op, uint8_t sub, const uint8_t* payload, size_t payloadSize) {
  // The length field leaves out the checksum: a 2-byte payload gives length 6, a 7-byte vector and
  // the checksum at out[6].
  const size_t length = kPacketHeaderSize + payloadSize;
  std::vector<uint8_t> out(length + 1);
  out[0] = op;
  out[1] = sub;
  WriteU16(&out[2], static_cast<uint16_t>(length));
  // An empty payload may come with a null pointer, which memcpy must not be given.
  if (payloadSize) std::memcpy(&out[4], payload, payloadSize);
  out[length] = PacketChecksum(out.data(), length);
  return out;
}

std::array<uint8_t, 3> NegoAnswer() {
  std::array<uint8_t, 3> answer;
  std::memcpy(answer.data(), kDefaultNegoAnswer, kNegoAnswerSize);
  // Only an exact three-character printable word may replace the default.
  if (const char* v = std::getenv(kNegoAnswerVariable); v && std::strlen(v) == kNegoAnswerSize) {
    bool printable = true;
    for (int i = 0; i < kNegoAnswerSize; ++i) printable = printable && v[i] >= 0x20 && v[i] < 0x7F;
    if (printable) std::memcpy(answer.data(), v, kNegoAnswerSize);
  }
  return answer;
}

}  // namespace q417
