/*
 * Turns each byte from the PC into the next thing to send, as a state machine with three phases.
 * NAK and ACK are interpreted by the current phase, and the block number moves on only through
 * Offer, while resending keeps it. Nothing here works by time: without a byte from the PC nothing
 * is sent. The counters are held by reference and must outlive the sender.
 */
#include "emulator/download_sender.h"

#include <algorithm>
#include <utility>

#include "link/block.h"
#include "link/protocol.h"

namespace vsim {

DownloadSender::DownloadSender(std::vector<uint8_t> contents, const Faults& faults, TransferCounters& counters)
    : m_contents(std::move(contents)),
      m_lostAckBlock(faults.lostAckBlock),
      m_corruptBlock(faults.corruptBlock),
      m_earlyEotAfterBlock(faults.earlyEotAfterBlock),
      m_canAtBlock(faults.canAtBlock),
      m_silentAfterBlock(faults.silentAfterBlock),
      m_counters(counters) {}

TransferStep DownloadSender::OnByte(uint8_t byte) {
  switch (byte) {
    case q417::NAK:
      ++m_counters.naks;
      return OnNak();
    case q417::ACK:
      ++m_counters.acks;
      return OnAck();
    case q417::CAN:
      return TransferStep{{}, true, TransferEnd::kAbandoned};
    default:
      return TransferStep{};
  }
}

TransferStep DownloadSender::OnNak() {
  switch (m_phase) {
    case Phase::kAwaitingStart:
      return Offer(1);
    case Phase::kAwaitingBlockAnswer:
      return SendBlock(true);
    case Phase::kAwaitingEotAnswer:
      // Our EOT was lost or damaged.
      return SendEot();
  }
  return TransferStep{};
}

TransferStep DownloadSender::OnAck() {
  switch (m_phase) {
    case Phase::kAwaitingStart:
      // Only NAK starts a download; a stray ACK asks for nothing.
      return TransferStep{};
    case Phase::kAwaitingBlockAnswer:
      // The first ACK of this block is treated as if it never arrived, so the block goes out
      // again. The flag lets the second ACK through; without it the transfer would stay on this
      // block.
      if (m_block == m_lostAckBlock && !m_lostAckShown) {
        m_lostAckShown = true;
        return SendBlock(true);
      }
      if (m_block == m_earlyEotAfterBlock) return SendEot();
      return Offer(m_block + 1);
    case Phase::kAwaitingEotAnswer:
      return TransferStep{{}, true, TransferEnd::kCompleted};
  }
  return TransferStep{};
}

// Order matters here. Muting comes first so that it covers EOT too: with three blocks and
// silentAfterBlock 3, offering block 4 mutes the EOT. The end of the file is tested before
// canAtBlock, so a CAN set for block 4 of that file is not sent.
TransferStep DownloadSender::Offer(int64_t number) {
  if (m_silentAfterBlock > 0 && number > m_silentAfterBlock) m_muted = true;
  if (number > BlockCount()) return SendEot();
  if (number == m_canAtBlock) return TransferStep{{q417::CAN}, true, TransferEnd::kAbandoned};
  m_block = number;
  return SendBlock(false);
}

TransferStep DownloadSender::SendBlock(bool again) {
  // Offer lets through only blocks the file has, so from stays below the size and the subtraction
  // cannot wrap. Only the last block can be short.
  const size_t from = static_cast<size_t>(m_block - 1) * q417::kBlockDataSize;
  const size_t n = std::min<size_t>(q417::kBlockDataSize, m_contents.size() - from);
  TransferStep step{std::vector<uint8_t>(q417::kBlockSize), true, TransferEnd::kRunning};
  // Only the low 8 bits of the number travel: block 256 goes out as 0.
  q417::BuildBlock(step.send.data(), static_cast<int32_t>(m_block & 0xFF), m_contents.data() + from, n);
  // Inverting the sum byte makes it wrong whatever its value. This happens once, so the copy sent
  // after the PC's NAK is correct.
  if (m_block == m_corruptBlock && !m_corruptShown) {
    m_corruptShown = true;
    step.send[q417::kBlockSumOffset] = static_cast<uint8_t>(~step.send[q417::kBlockSumOffset]);
  }
  // A resend counts in both: a block sent once and repeated twice adds 3 to blocksSent and 2 to
  // blocksResent.
  ++m_counters.blocksSent;
  if (again) ++m_counters.blocksResent;
  m_phase = Phase::kAwaitingBlockAnswer;
  return step;
}

TransferStep DownloadSender::SendEot() {
  m_phase = Phase::kAwaitingEotAnswer;
  return TransferStep{{q417::EOT}, true, TransferEnd::kRunning};
}

// Rounds up, so a partly filled last block counts and an exact multiple adds none. An empty file
// has 0 blocks, which makes the first offer an EOT.
int64_t DownloadSender::BlockCount() const {
  return static_cast<int64_t>((m_contents.size() + q417::kBlockDataSize - 1) / q417::kBlockDataSize);
}

}  // namespace vsim
