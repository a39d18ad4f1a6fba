// Assembles the PC's request packets from single bytes: finds a plausible start, waits for
// the announced length, checks the checksum, and gives up on a packet that stalls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vsim {

class PacketCollector {
 public:
  enum class Result {
    kPending,      // more bytes needed
    kComplete,     // an intact packet is ready (TakePacket)
    kBadChecksum,  // a whole packet arrived damaged and was dropped
    kResynced,     // an impossible length: bytes were dropped to find the next start
  };

  // Time after the last byte of a partial packet before it is given up.
  static constexpr int64_t kStallMs = 1000;
  // Length fields outside this range cannot be a request; anything larger than a response
  // would only make the device wait for bytes that never come.
  static constexpr uint16_t kMinLength = 4;
  static constexpr uint16_t kMaxLength = 520;

  // A packet's first byte is an op code the device knows.
  static bool StartsPacket(uint8_t byte);

  bool Collecting() const { return !m_bytes.empty(); }
  // Bytes held for the packet being collected: always the last ones pushed.
  size_t Size() const { return m_bytes.size(); }
  // Feeds one byte. Only call it while Collecting() or with a byte that StartsPacket().
  Result Push(uint8_t byte, int64_t nowMs);
  // The intact packet after Result::kComplete, checksum included.
  std::vector<uint8_t> TakePacket();

  int64_t StallDeadlineMs() const { return m_lastByteMs + kStallMs; }
  void Drop() { m_bytes.clear(); }
  // Bytes dropped by resynchronisation since the last call.
  uint32_t TakeResyncCount();

 private:
  Result Check();
  void Resync();

  std::vector<uint8_t> m_bytes;
  std::vector<uint8_t> m_ready;
  int64_t m_lastByteMs = 0;
  uint32_t m_resyncBytes = 0;
};

}  // namespace vsim
