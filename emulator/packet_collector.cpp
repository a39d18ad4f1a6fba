#include "emulator/packet_collector.h"

#include <utility>

#include "link/packet.h"
#include "link/protocol.h"

namespace vsim {

bool PacketCollector::StartsPacket(uint8_t byte) { return byte <= q417::OP_CHKDSK; }

PacketCollector::Result PacketCollector::Push(uint8_t byte, int64_t nowMs) {
  m_lastByteMs = nowMs;
  m_bytes.push_back(byte);
  return Check();
}

PacketCollector::Result PacketCollector::Check() {
  if (m_bytes.size() < q417::kPacketHeaderSize) return Result::kPending;
  const uint16_t length = q417::ReadU16(&m_bytes[2]);
  if (length < kMinLength || length > kMaxLength) {
    Resync();
    return Result::kResynced;
  }
  if (m_bytes.size() < static_cast<size_t>(length) + 1) return Result::kPending;
  const bool intact = m_bytes[length] == q417::PacketChecksum(m_bytes.data(), length);
  if (!intact) {
    m_bytes.clear();
    return Result::kBadChecksum;
  }
  m_ready = std::move(m_bytes);
  m_bytes.clear();
  return Result::kComplete;
}

void PacketCollector::Resync() {
  // Drop the false start and look again at what followed it: the real packet may begin there.
  // What is left is at most three bytes, too few for a packet, so no other result can come of it.
  std::vector<uint8_t> rest(m_bytes.begin() + 1, m_bytes.end());
  m_bytes.clear();
  ++m_resyncBytes;
  for (uint8_t b : rest) {
    if (m_bytes.empty() && !StartsPacket(b)) {
      ++m_resyncBytes;
      continue;
    }
    m_bytes.push_back(b);
  }
}

std::vector<uint8_t> PacketCollector::TakePacket() { return std::exchange(m_ready, {}); }

uint32_t PacketCollector::TakeResyncCount() { return std::exchange(m_resyncBytes, 0); }

}  // namespace vsim
