#include "link/exchange.h"

#include <cstring>

#include "link/dir_entry.h"
#include "link/packet.h"
#include "link/payloads.h"
#include "link/protocol.h"
#include "link/retry_limits.h"
#include "link/serial_port.h"

namespace q417 {
namespace {

constexpr int kAnswerAckScan = 256;
constexpr int kFullPage = 5;  // a directory page this full is followed by another
const uint8_t kContinuation[] = {OP_DIR, 2, kPacketHeaderSize, 0};

}  // namespace

void Exchange::ResetExchange() {
  CommandState& s = m_state;
  s.phase = LinkPhase::PHASE_GREETING;
  s.eofState = 0;
  s.commandResult = 0;
  s.cancelPending = false;
  s.entryCount = 0;
  s.blockNumber = 0;
  s.watchdog = Watchdog{};
  s.rx.Clear();
  s.lastLength = 0;
  s.powerValue = 0;
}

void Exchange::Receive(const uint8_t* bytes, size_t n) {
  m_state.rx.AppendReceived(bytes, n);
  OnReceive();
}

void Exchange::DiscardInput() {
  m_state.rx.Clear();
  m_port.PurgeInput();
}

void Exchange::SendPacket(const uint8_t* request, int length) {
  if (length < kPacketHeaderSize || length + 1 > kLastPacketSize) return;
  std::memcpy(m_state.lastPacket, request, length);
  m_state.lastPacket[length] = PacketChecksum(request, length);
  m_state.lastLength = length + 1;
  m_port.WritePort(m_state.lastPacket, m_state.lastLength);
}

void Exchange::ResendLastPacket() { m_port.WritePort(m_state.lastPacket, m_state.lastLength); }

void Exchange::SendAck() {
  m_state.watchdog.retries = 0;
  m_port.WritePortByte(ACK);
}

int Exchange::NakOrGiveUp() {
  if (++m_state.watchdog.retries > kMaxRetries) {
    AbortExchange();
    return -1;
  }
  DiscardInput();
  m_port.WritePortByte(NAK);
  return 0;
}

void Exchange::AbortExchange() {
  m_state.commandResult = -1;
  FinishExchange();
  m_port.WritePortByte(CAN);
}

void Exchange::FinishExchange() { m_state.commandActive = false; }

void Exchange::AckAgain() {
  if (++m_state.watchdog.retries > kMaxRetries) {
    AbortExchange();
    return;
  }
  m_port.WritePortByte(ACK);
}

void Exchange::OnReceive() {
  CommandState& s = m_state;
  if (!s.commandActive || s.rx.ReceivedCount() == 0) return;
  switch (s.phase) {
    case LinkPhase::PHASE_GREETING:
      if (WaitGreeting()) {
        s.phase = LinkPhase::PHASE_NEGO_ACK;
        ArmWatchdog(s.watchdog, kNegotiationAckSeconds);
      }
      break;
    case LinkPhase::PHASE_NEGO_ACK:
      if (WaitAnswerAck()) {
        FinishExchange();
        s.commandResult = 0;
      }
      break;
    case LinkPhase::PHASE_REQUEST_ACK:
      if (WaitRequestAck()) {
        DisarmWatchdog(s.watchdog);
        s.phase = LinkPhase::PHASE_RESPONSE;
        ParseResponse();
      }
      break;
    case LinkPhase::PHASE_RESPONSE:
      ParseResponse();
      break;
    case LinkPhase::PHASE_UPLOAD_START:
    case LinkPhase::PHASE_SYSFILE_START:
      if (WaitStartNak()) {
        const bool upload = s.phase == LinkPhase::PHASE_UPLOAD_START;
        DisarmWatchdog(s.watchdog);
        DiscardInput();
        ++s.blockNumber;
        if ((upload ? SendFileBlock() : SendSysFileBlock()) == 0)
          s.phase = upload ? LinkPhase::PHASE_UPLOAD_BLOCK : LinkPhase::PHASE_SYSFILE_BLOCK;
      }
      break;
    case LinkPhase::PHASE_UPLOAD_BLOCK:
      if (WaitBlockAck() == 0) SendFileBlock();
      break;
    case LinkPhase::PHASE_SYSFILE_BLOCK:
      if (WaitBlockAck() == 0) SendSysFileBlock();
      break;
    case LinkPhase::PHASE_DOWNLOAD_BLOCK:
      if (ReceiveBlock() == 0) ++s.blockNumber;
      break;
  }
}

bool Exchange::WaitGreeting() {
  ReceiveBuffer& rx = m_state.rx;
  const int count = rx.ReceivedCount();
  if (count < 2) return false;
  const uint8_t* p = rx.PeekReceived();
  for (int i = 0; i + 1 < count; ++i) {
    if (p[i] == CR && p[i + 1] == LF) {
      DiscardInput();
      const auto answer = NegoAnswer();
      m_port.WritePort(answer.data(), answer.size());
      return true;
    }
  }
  // Keep room for one more full read so a later greeting can still be stored.
  if (rx.Room() < static_cast<int>(READ_CHUNK)) DiscardInput();
  return false;
}

bool Exchange::WaitAnswerAck() {
  DisarmWatchdog(m_state.watchdog);
  uint8_t taken[kAnswerAckScan];
  const int n = m_state.rx.TakeReceived(taken, kAnswerAckScan);
  for (int i = 0; i < n; ++i) {
    if (taken[i] == ACK) return true;
    if (taken[i] != CR && taken[i] != LF) return false;
  }
  return false;
}

bool Exchange::WaitRequestAck() {
  CommandState& s = m_state;
  uint8_t byte = 0;
  s.rx.TakeReceived(&byte, 1);
  if (byte == ACK) {
    s.watchdog.retries = 0;
    return true;
  }
  if (byte == CAN) {
    s.commandResult = -1;
    FinishExchange();
    return false;
  }
  if (++s.watchdog.retries > kMaxRequestResends) {
    s.commandResult = -1;
    FinishExchange();
    return false;
  }
  DiscardInput();
  ResendLastPacket();
  ArmWatchdog(s.watchdog, kAckWaitSeconds);
  return false;
}

void Exchange::ParseResponse() {
  CommandState& s = m_state;
  const int count = s.rx.ReceivedCount();
  if (count == 0) return;
  const uint8_t* p = s.rx.PeekReceived();
  if (count < kMinResponseLength) {
    ArmWatchdog(s.watchdog, kPartialWaitSeconds);
    return;
  }
  const int length = ReadU16(p + 2);
  if (length < kMinResponseLength || length > kMaxResponseLength || count < length + 1) {
    ArmWatchdog(s.watchdog, kPartialWaitSeconds);
    return;
  }
  DisarmWatchdog(s.watchdog);
  if (s.cancelPending) {
    AbortExchange();
    s.commandResult = -3;
    return;
  }
  if (p[length] != PacketChecksum(p, length)) {
    NakOrGiveUp();
    return;
  }
  HandleResponse(p, length);
}

void Exchange::HandleResponse(const uint8_t* r, int length) {
  CommandState& s = m_state;
  const uint8_t op = r[0];
  if (op != s.requestOp) {
    // An answer to some other request: the device and we disagree on the exchange.
    AbortExchange();
    return;
  }
  const uint16_t status = ReadU16(r + kStatusOffset);
  s.commandResult = status;
  auto copyOut = [&](int offset, int size) {
    if (status == 0 && s.outPosition && length >= offset + size) std::memcpy(s.outPosition, r + offset, size);
  };
  switch (op) {
    case OP_END:
    case OP_COPY:
    case OP_DEL:
    case OP_FORMAT:
    case OP_RESET:
    case OP_MKDIR:
    case OP_RMDIR:
    case OP_CHDIR:
    case OP_STIME:
      break;
    case OP_REN:
      DiscardInput();
      break;
    case OP_VER:
      copyOut(kVersionOffset, kVersionSize);
      break;
    case OP_DIR:
      HandleDirectoryPage(r, length);
      return;
    case OP_CHKDSK:
      if (status == 0) HandleCheckDiskStep(r, length);
      break;
    case OP_GTIME:
      copyOut(6, kDateTimeSize);
      break;
    case OP_GPOWER:
      s.powerValue = length >= 10 ? static_cast<int32_t>(ReadU32(r + 6)) : 0;
      break;
    case OP_GSYSFILE:
      copyOut(6, kSysFileSize);
      break;
    case OP_DOWNLOAD:
      StartDownload(r, length);
      return;
    case OP_UPLOAD:
      StartUpload();
      return;
    case OP_SSYSFILE:
      StartSysFileWrite();
      return;
    default:
      // No handler for this operation: leave it to the time limit or cancel.
      return;
  }
  SendAck();
  FinishExchange();
}

void Exchange::HandleDirectoryPage(const uint8_t* r, int length) {
  CommandState& s = m_state;
  const DirectoryPage page = ReadDirectoryPage(r, length);
  s.entryCount += page.count;
  s.deviceFree = page.freeBytes;
  if (s.commandResult != 0) {
    SendAck();
    FinishExchange();
    return;
  }
  // Only the entries inside the response are looked at, whatever its count says.
  for (int i = 0; i < page.entriesPresent && s.outRoom >= kDirEntrySize; ++i) {
    const uint8_t* entry = page.entries + i * kDirEntrySize;
    s.outRoom -= kDirEntrySize;
    if (DirEntry::IsDamaged(entry)) {
      s.commandResult = 2;
      SendAck();
      FinishExchange();
      return;
    }
    if (s.outPosition) {
      std::memcpy(s.outPosition, entry, kDirEntrySize);
      s.outPosition += kDirEntrySize;
    }
  }
  DiscardInput();
  SendAck();
  if (page.count < kFullPage) {
    FinishExchange();
    return;
  }
  s.phase = LinkPhase::PHASE_REQUEST_ACK;
  SendPacket(kContinuation, sizeof kContinuation);
  ArmWatchdog(s.watchdog, kAckWaitSeconds);
}

void Exchange::HandleCheckDiskStep(const uint8_t* r, int length) {
  CommandState& s = m_state;
  const CheckDiskStep step = ReadCheckDiskStep(r, length);
  if (step.summary) {
    s.eofState = 1;
    if (s.clusterCountsOut) {
      s.clusterCountsOut[0] = step.destroyedClusters;
      s.clusterCountsOut[1] = step.floatingClusters;
    }
    return;
  }
  if (s.problemKindOut) *s.problemKindOut = step.problemKind;
  if (s.problemNameOut) CopyName(step.name, step.nameRoom, s.problemNameOut, kProblemNameSize);
}

}  // namespace q417
