// Takes a file of an announced size from the PC in blocks: NAK asks for the first block,
// each good block is stored and acknowledged, a damaged one is asked for again with NAK, a
// repeat of the last one (our ACK was lost) is acknowledged and not stored twice. EOT after
// the whole file completes the transfer; the device then stores the file and answers it.
// CAN, an EOT before the whole file, a block beyond it or out of order abandon the transfer.
// The upload knobs of Faults, as they were when the transfer began, shape it.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "emulator/device_counters.h"
#include "emulator/faults.h"
#include "emulator/transfer_step.h"

namespace vsim {

class UploadReceiver {
 public:
  // Silence after part of a block before the part is dropped and the block asked for again.
  static constexpr int64_t kBlockStallMs = 1000;

  UploadReceiver(uint32_t size, const Faults& faults, TransferCounters& counters);

  // The request for the first block (nothing with noStartNak).
  TransferStep Begin() const;
  TransferStep OnByte(uint8_t byte, int64_t nowMs);
  // Gives up on a stalled partial block.
  TransferStep Tick(int64_t nowMs);
  std::optional<int64_t> NextEventMs() const;
  // The file after TransferEnd::kCompleted: exactly the announced size, padding dropped.
  std::vector<uint8_t> TakeData();
  // No part of a block has come since the last one ended.
  bool BetweenBlocks() const { return m_block.empty(); }
  // Past Faults::silentAfterBlock: what the transfer sends from now on does not go out.
  bool Muted() const { return m_muted; }

 private:
  TransferStep OnBlock();
  TransferStep OnEot();
  TransferStep Refuse();
  int64_t BlocksNeeded() const;

  uint32_t m_size = 0;
  bool m_noStartNak = false;
  int m_nakBlock = 0;
  int m_canAtBlock = 0;
  int m_silentAfterBlock = 0;
  TransferCounters& m_counters;
  std::vector<uint8_t> m_data;
  // The block being collected, SOH first; empty between blocks.
  std::vector<uint8_t> m_block;
  int64_t m_lastByteMs = 0;
  // The number (from 1) of the block to come.
  int64_t m_expected = 1;
  bool m_nakShown = false;
  bool m_muted = false;
};

}  // namespace vsim
