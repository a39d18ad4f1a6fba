// The block transfers that follow the responses to download, upload and system-file write:
// 128-byte blocks, one ACK or NAK each, EOT at the end, CAN to break off.
#include <algorithm>
#include <cstring>

#include "q417tov32.h"
#include "link/block.h"
#include "link/exchange.h"
#include "link/packet.h"
#include "link/payloads.h"
#include "link/protocol.h"
#include "link/retry_limits.h"

namespace q417 {
namespace {

constexpr int kSysFileBlocks = kSysFileSize / kBlockDataSize;

}  // namespace

void Exchange::StartDownload(const uint8_t* r, int length) {
  CommandState& s = m_state;
  const FileDescription d = ReadFileDescription(r, length);
  s.transferSize = s.transferTotal = d.size;
  s.fileTime = d.dosTime;
  s.fileDate = d.dosDate;
  s.fileAttributes = d.attributes;
  if (d.size < 0) {
    AbortExchange();
    return;
  }
  // The room that matters is on the filesystem that will hold the file.
  const int64_t room = s.localFile ? s.localFile->FreeSpace() : -1;
  if (room < 0 || room < d.size) {
    AbortExchange();
    s.commandResult = Q417_ERR_PC;
    return;
  }
  SendAck();
  const uint16_t status = ReadU16(r + kStatusOffset);
  if (status != 0) {
    s.commandResult = status;
    FinishExchange();
    return;
  }
  s.commandResult = 0;
  s.phase = LinkPhase::PHASE_DOWNLOAD_BLOCK;
  s.blockNumber = 1;
  DiscardInput();
  if (NakOrGiveUp() == 0) Arm(kBlockWaitSeconds);
}

void Exchange::StartUpload() {
  CommandState& s = m_state;
  DiscardInput();
  SendAck();
  if (s.commandResult != 0) {
    FinishExchange();
    return;
  }
  s.phase = LinkPhase::PHASE_UPLOAD_START;
  Arm(kStartRequestSeconds);
}

void Exchange::StartSysFileWrite() {
  CommandState& s = m_state;
  if (s.commandResult != 0) {
    SendAck();
    FinishExchange();
    return;
  }
  s.phase = LinkPhase::PHASE_SYSFILE_START;
  DiscardInput();
  Arm(kStartRequestSeconds);
  SendAck();
}

bool Exchange::WaitStartNak() {
  uint8_t byte = 0;
  m_state.rx.TakeReceived(&byte, 1);
  if (byte == NAK) return true;
  if (byte == CAN) {
    m_state.commandResult = Q417_ERR_COMM;
    FinishExchange();
  }
  return false;
}

void Exchange::SendEot() {
  // Kept as the last packet, so a resend after a silent device repeats the EOT.
  m_state.lastPacket[0] = EOT;
  m_state.lastLength = 1;
  WriteByte(EOT);
  // Also for an empty file, whose EOT follows the start NAK with no watchdog armed: the
  // command must end even without a time limit.
  Arm(kBlockWaitSeconds);
}

void Exchange::SendBlock(const uint8_t* data, size_t n) {
  CommandState& s = m_state;
  BuildBlock(s.lastPacket, s.blockNumber, data, n);
  s.lastLength = kBlockSize;
  DiscardInput();
  s.bytesSinceSend = 0;
  m_port.WriteBlock(s.lastPacket, kBlockSize);
  Arm(kBlockWaitSeconds);
}

bool Exchange::SendEotAfterLastBlock() {
  CommandState& s = m_state;
  if (s.eofState == EofState::kMoreData) return false;
  s.eofState = EofState::kEotOut;
  DiscardInput();
  SendEot();
  return true;
}

bool Exchange::SendFileBlock() {
  CommandState& s = m_state;
  if (SendEotAfterLastBlock()) return true;
  uint8_t data[kBlockDataSize];
  const long got = s.localFile ? s.localFile->Read(data, sizeof data) : -1;
  if (got < 0) {
    AbortExchange();
    s.commandResult = Q417_ERR_PC;
    return false;
  }
  if (got == 0) {
    // No block of padding only: a file whose size is a multiple of 128 ends here.
    s.eofState = EofState::kEotOut;
    DiscardInput();
    SendEot();
    return true;
  }
  if (got < kBlockDataSize) s.eofState = EofState::kLastBlockOut;
  SendBlock(data, static_cast<size_t>(got));
  return true;
}

void Exchange::SendSysFileBlock() {
  CommandState& s = m_state;
  if (SendEotAfterLastBlock()) return;
  const int index = std::clamp(s.blockNumber, 1, kSysFileBlocks) - 1;
  if (s.blockNumber >= kSysFileBlocks) s.eofState = EofState::kLastBlockOut;
  uint8_t data[kBlockDataSize] = {};
  if (s.sysFileSource) std::memcpy(data, s.sysFileSource + index * kBlockDataSize, kBlockDataSize);
  SendBlock(data, kBlockDataSize);
}

Exchange::AckStep Exchange::WaitBlockAck() {
  CommandState& s = m_state;
  uint8_t byte = 0;
  s.rx.TakeReceived(&byte, 1);
  if (s.cancelPending) {
    DiscardInput();
    AbortExchange();
    s.commandResult = Q417_CANCELLED;
    return AckStep::kNothingToSend;
  }
  if (byte == ACK && s.eofState != EofState::kEotOut) {
    // The next block or EOT purges the input right before it goes out; once is enough.
    s.rx.Clear();
    StepProgress(s.blockNumber, s.transferSize);
    ++s.blockNumber;
    s.watchdog.retries = 0;
    return AckStep::kSendNext;
  }
  DiscardInput();
  if (byte == ACK) {
    FinishExchange();
    return AckStep::kTransferDone;
  }
  if (byte == CAN) {
    FinishExchange();
    s.commandResult = Q417_ERR_COMM;
    return AckStep::kNothingToSend;
  }
  if (++s.watchdog.retries > kMaxRetries) {
    AbortExchange();
    return AckStep::kNothingToSend;
  }
  if (s.eofState == EofState::kEotOut) return AckStep::kSendNext;  // EOT again
  DiscardInput();
  ResendLastPacket();
  Arm(kBlockWaitSeconds);
  return AckStep::kNothingToSend;
}

Exchange::ReceiveStep Exchange::ReceiveBlock() {
  CommandState& s = m_state;
  Arm(kBlockWaitSeconds);
  const uint8_t* p = s.rx.PeekReceived();
  if (p[0] == CAN) {
    FinishExchange();
    s.commandResult = Q417_ERR_COMM;
    return ReceiveStep::kTransferOver;
  }
  if (p[0] == EOT) {
    if (s.transferSize > 0) {
      AbortExchange();  // the file ended early
      return ReceiveStep::kNoBlock;
    }
    SendAck();
    FinishExchange();
    return ReceiveStep::kTransferOver;
  }
  if (p[0] != SOH) {
    Arm(kPartialWaitSeconds);
    return ReceiveStep::kNoBlock;
  }
  if (s.transferSize <= 0) {
    AbortExchange();  // a block after all the bytes came
    return ReceiveStep::kNoBlock;
  }
  if (s.rx.ReceivedCount() < kBlockSize) return ReceiveStep::kNoBlock;
  Disarm();
  if (!CheckBlockNumber(p[1], p[2])) {
    if (s.commandActive) Arm(kBlockWaitSeconds);
    return ReceiveStep::kNoBlock;
  }
  if (!BlockSumOk(p)) {
    if (s.cancelPending) {
      AbortExchange();
      s.commandResult = Q417_CANCELLED;
    } else {
      Arm(kBlockWaitSeconds);
      NakOrGiveUp();
    }
    return ReceiveStep::kNoBlock;
  }
  const int32_t n = std::min<int32_t>(kBlockDataSize, s.transferSize);
  s.transferSize -= n;
  if (!s.localFile || !s.localFile->Write(p + kBlockDataOffset, static_cast<size_t>(n))) {
    AbortExchange();
    return ReceiveStep::kNoBlock;
  }
  DiscardInput();
  StepProgress(s.blockNumber, s.transferTotal);
  if (s.cancelPending) {
    AbortExchange();
    s.commandResult = Q417_CANCELLED;
    return ReceiveStep::kBlockStored;
  }
  SendAck();
  Arm(kBlockWaitSeconds);
  return ReceiveStep::kBlockStored;
}

bool Exchange::CheckBlockNumber(uint8_t number, uint8_t complement) {
  if (static_cast<uint8_t>(number + complement) != 0xFF) {
    NakOrGiveUp();
    return false;
  }
  const uint8_t expected = static_cast<uint8_t>(m_state.blockNumber);
  // The block before the expected one is a repeat also across the wrap from 255 to 0.
  const bool previous = number == static_cast<uint8_t>(expected - 1);
  if (previous || expected > number) {
    // Our ACK was lost and the device sent the block again: acknowledge, do not write.
    DiscardInput();
    AckAgain();
    return false;
  }
  if (expected < number) {
    AbortExchange();  // the device is ahead of us
    return false;
  }
  return true;
}

void Exchange::StepProgress(int32_t blockNumber, int32_t size) {
  if (m_progress) m_progress->BlockDone(blockNumber, size);
}

}  // namespace q417
