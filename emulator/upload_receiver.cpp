#include "emulator/upload_receiver.h"

#include <algorithm>
#include <utility>

#include "link/block.h"
#include "link/protocol.h"

namespace vsim {
namespace {

// Room taken at the start; a large file grows as it comes, so a size alone costs no memory.
constexpr size_t kInitialReserve = 64 * 1024;

TransferStep Abandon() { return TransferStep{{q417::CAN}, true, TransferEnd::kAbandoned}; }

}  // namespace

UploadReceiver::UploadReceiver(uint32_t size, const Faults& faults, TransferCounters& counters)
    : m_size(size),
      m_noStartNak(faults.noStartNak),
      m_nakBlock(faults.nakBlock),
      m_canAtBlock(faults.canAtBlock),
      m_silentAfterBlock(faults.silentAfterBlock),
      m_counters(counters) {
  m_data.reserve(std::min<size_t>(size, kInitialReserve));
  m_block.reserve(q417::kBlockSize);
}

TransferStep UploadReceiver::Begin() const {
  if (m_noStartNak) return TransferStep{};
  return TransferStep{{q417::NAK}, false, TransferEnd::kRunning};
}

TransferStep UploadReceiver::OnByte(uint8_t byte, int64_t nowMs) {
  m_lastByteMs = nowMs;
  // Whatever follows the answer to that block goes unanswered.
  const bool pastSilence = m_silentAfterBlock > 0 && m_expected > m_silentAfterBlock;
  if (!m_block.empty() || byte == q417::SOH) {
    m_block.push_back(byte);
    if (m_block.size() < static_cast<size_t>(q417::kBlockSize)) return TransferStep{};
    m_muted = m_muted || pastSilence;
    TransferStep step = OnBlock();
    m_block.clear();
    return step;
  }
  if (byte == q417::EOT) {
    m_muted = m_muted || pastSilence;
    return OnEot();
  }
  if (byte == q417::CAN) return TransferStep{{}, true, TransferEnd::kAbandoned};
  // An ACK or NAK has nothing to answer here; other bytes are line noise.
  if (byte == q417::ACK) ++m_counters.acks;
  if (byte == q417::NAK) ++m_counters.naks;
  return TransferStep{};
}

TransferStep UploadReceiver::Tick(int64_t nowMs) {
  if (m_block.empty() || nowMs < m_lastByteMs + kBlockStallMs) return TransferStep{};
  m_block.clear();
  return Refuse();
}

std::optional<int64_t> UploadReceiver::NextEventMs() const {
  if (m_block.empty()) return std::nullopt;
  return m_lastByteMs + kBlockStallMs;
}

std::vector<uint8_t> UploadReceiver::TakeData() { return std::exchange(m_data, {}); }

TransferStep UploadReceiver::OnBlock() {
  ++m_counters.blocksReceived;
  const uint8_t* b = m_block.data();
  if (!q417::BlockComplementOk(b) || !q417::BlockSumOk(b)) {
    TransferStep step = Refuse();
    step.heard = true;
    return step;
  }
  const uint8_t number = b[1];
  if (number == static_cast<uint8_t>(m_expected)) {
    // More blocks than the announced size needs: this is not the file we agreed on.
    if (m_expected > BlocksNeeded()) return Abandon();
    if (m_expected == m_canAtBlock) return Abandon();
    if (m_expected == m_nakBlock && !m_nakShown) {
      m_nakShown = true;
      TransferStep step = Refuse();
      step.heard = true;
      return step;
    }
    const size_t n = std::min<size_t>(q417::kBlockDataSize, m_size - m_data.size());
    m_data.insert(m_data.end(), b + q417::kBlockDataOffset, b + q417::kBlockDataOffset + n);
    ++m_expected;
    return TransferStep{{q417::ACK}, true, TransferEnd::kRunning};
  }
  if (m_expected > 1 && number == static_cast<uint8_t>(m_expected - 1)) {
    ++m_counters.blocksRepeated;
    return TransferStep{{q417::ACK}, true, TransferEnd::kRunning};
  }
  return Abandon();
}

TransferStep UploadReceiver::OnEot() {
  // The sender's file ended before the size it announced: nothing of it is kept.
  if (m_data.size() != m_size) return Abandon();
  return TransferStep{{}, true, TransferEnd::kCompleted};
}

TransferStep UploadReceiver::Refuse() {
  ++m_counters.blocksRefused;
  return TransferStep{{q417::NAK}, false, TransferEnd::kRunning};
}

int64_t UploadReceiver::BlocksNeeded() const {
  return (static_cast<int64_t>(m_size) + q417::kBlockDataSize - 1) / q417::kBlockDataSize;
}

}  // namespace vsim
