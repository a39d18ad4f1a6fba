// Sends a file to the PC in blocks. The PC's NAK asks for the first block and for any block
// again, its ACK for the next; EOT follows the last block (at once for an empty file), the
// PC's ACK of it ends the transfer, and its CAN abandons it. The download knobs of Faults, as
// they were when the transfer began, shape it.
#pragma once

#include <cstdint>
#include <vector>

#include "emulator/device_counters.h"
#include "emulator/faults.h"
#include "emulator/transfer_step.h"

namespace vsim {

class DownloadSender {
 public:
  DownloadSender(std::vector<uint8_t> contents, const Faults& faults, TransferCounters& counters);

  // One byte from the PC: ACK, NAK and CAN are answers, anything else is noise.
  TransferStep OnByte(uint8_t byte);
  // The PC's NAK that asks for block 1 has not come yet.
  bool AwaitingStart() const { return m_phase == Phase::kAwaitingStart; }
  // Past Faults::silentAfterBlock: what the transfer sends from now on does not go out.
  bool Muted() const { return m_muted; }

 private:
  enum class Phase {
    kAwaitingStart,        // the PC's NAK that asks for block 1 is due
    kAwaitingBlockAnswer,  // m_block is out
    kAwaitingEotAnswer,    // EOT is out
  };

  TransferStep OnNak();
  TransferStep OnAck();
  // Block `number` (from 1), or EOT when the file has no such block; CAN for canAtBlock.
  TransferStep Offer(int64_t number);
  TransferStep SendBlock(bool again);
  TransferStep SendEot();
  int64_t BlockCount() const;

  std::vector<uint8_t> m_contents;
  int m_lostAckBlock = 0;
  int m_corruptBlock = 0;
  int m_earlyEotAfterBlock = 0;
  int m_canAtBlock = 0;
  int m_silentAfterBlock = 0;
  TransferCounters& m_counters;
  Phase m_phase = Phase::kAwaitingStart;
  int64_t m_block = 0;
  bool m_lostAckShown = false;
  bool m_corruptShown = false;
  bool m_muted = false;
};

}  // namespace vsim
