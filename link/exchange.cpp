#include "link/exchange.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "q417tov32.h"
#include "link/block.h"
#include "link/link_causes.h"
#include "common/dir_entry.h"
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

// The bytes a response takes with its checksum, told by the `count` bytes of it that have
// come: the least a response has while its length has not come, 0 for a length none has.
int ResponseSize(const uint8_t* p, int count) {
  if (count < kMinResponseLength) return kMinResponseLength;
  const int length = ReadU16(p + 2);
  return length < kMinResponseLength || length > kMaxResponseLength ? 0 : length + 1;
}

}  // namespace

void Exchange::ResetExchange() {
  CommandState& s = m_state;
  s.phase = LinkPhase::PHASE_GREETING;
  s.eofState = EofState::kMoreData;
  s.commandResult = 0;
  s.cancelPending = false;
  s.endCause.clear();
  s.entryCount = 0;
  s.blockNumber = 0;
  s.watchdog = Watchdog{};
  s.rx.Clear();
  s.bytesSinceSend = 0;
  s.droppedCr = false;
  s.lastLength = 0;
  s.powerValue = 0;
}

void Exchange::Receive(const uint8_t* bytes, size_t n) {
  CommandState& s = m_state;
  // The count stops one above the limit: enough for the test below to fire, and no flood of bytes
  // can overflow it. A Write during OnReceive sets it back to 0.
  s.bytesSinceSend = static_cast<int32_t>(std::min<size_t>(s.bytesSinceSend + n, kMaxUnansweredBytes + 1));
  // A chunk that did not fit changes nothing buffered; running the engine on it again would
  // only re-arm the watchdog for bytes that can never form a packet.
  if (s.rx.AppendReceived(bytes, n)) OnReceive();
  const bool negotiating = s.phase == LinkPhase::PHASE_GREETING || s.phase == LinkPhase::PHASE_NEGO_ACK;
  if (s.commandActive && !negotiating && s.bytesSinceSend > kMaxUnansweredBytes) GiveUpOnBabble();
}

void Exchange::GiveUpOnBabble() {
  const bool cancelled = m_state.cancelPending;
  AbortExchange();
  if (cancelled) m_state.commandResult = Q417_CANCELLED;
}

void Exchange::Write(const uint8_t* bytes, size_t n) {
  m_state.bytesSinceSend = 0;
  m_port.WritePort(bytes, n);
}

// After a cancel, a watchdog that would expire sooner is left running, so arriving bytes cannot
// put off the end. With limit 5 and 3 counted, 2 seconds remain: Arm(4) changes nothing, Arm(1)
// shortens the wait.
void Exchange::Arm(int seconds) {
  if (m_state.cancelPending && ExpiresWithin(m_state.watchdog, seconds)) return;
  ArmWatchdog(m_state.watchdog, seconds);
}

void Exchange::Disarm() {
  if (!m_state.cancelPending) DisarmWatchdog(m_state.watchdog);
}

void Exchange::DiscardInput() {
  m_state.rx.Clear();
  m_port.PurgeInput();
}

// The packet is kept with its checksum for ResendLastPacket, so a request may have at most 139
// bytes in the 140-byte buffer. A length out of range sends nothing and leaves the earlier packet
// in place.
void Exchange::SendPacket(const uint8_t* request, int length) {
  if (length < kPacketHeaderSize || length + 1 > kLastPacketSize) return;
  std::memcpy(m_state.lastPacket, request, length);
  m_state.lastPacket[length] = PacketChecksum(request, length);
  m_state.lastLength = length + 1;
  Write(m_state.lastPacket, m_state.lastLength);
}

void Exchange::ResendLastPacket() { Write(m_state.lastPacket, m_state.lastLength); }

// A new ACK means progress, so the retry count starts over. AckAgain leaves it alone, or a device
// repeating one block would never reach the limit.
void Exchange::SendAck() {
  m_state.watchdog.retries = 0;
  WriteByte(ACK);
}

// Returns -1 once the retries are used up and the command has been aborted: kMaxRetries NAKs go
// out, the next refusal gives up. Input is dropped before the NAK so that the rest of a damaged
// packet is not taken for the start of its repeat.
int Exchange::NakOrGiveUp() {
  if (++m_state.watchdog.retries > kMaxRetries) {
    AbortExchange();
    return -1;
  }
  DiscardInput();
  WriteByte(NAK);
  return 0;
}

// Sets Q417_ERR_COMM itself, so a caller with a more exact result, such as Q417_CANCELLED, must
// store it after this call.
void Exchange::AbortExchange() {
  m_state.commandResult = Q417_ERR_COMM;
  FinishExchange();
  WriteByte(CAN);
}

void Exchange::FinishExchange() { m_state.commandActive = false; }

void Exchange::AckAgain() {
  if (++m_state.watchdog.retries > kMaxRetries) {
    AbortExchange();
    return;
  }
  WriteByte(ACK);
}

void Exchange::OnReceive() {
  CommandState& s = m_state;
  if (!s.commandActive || s.rx.ReceivedCount() == 0) return;
  switch (s.phase) {
    case LinkPhase::PHASE_GREETING:
      if (WaitGreeting()) {
        s.phase = LinkPhase::PHASE_NEGO_ACK;
        Arm(kNegotiationAckSeconds);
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
        Disarm();
        s.phase = LinkPhase::PHASE_RESPONSE;
        // The response may have come in the same chunk as the ACK, so it is looked for at once. If
        // nothing followed, the wait goes on with the watchdog off, unless a cancel keeps it
        // armed.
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
        Disarm();
        DiscardInput();
        ++s.blockNumber;
        if (!upload) {
          SendSysFileBlock();
          s.phase = LinkPhase::PHASE_SYSFILE_BLOCK;
        } else if (SendFileBlock()) {
          s.phase = LinkPhase::PHASE_UPLOAD_BLOCK;
        }
      }
      break;
    case LinkPhase::PHASE_UPLOAD_BLOCK:
      if (WaitBlockAck() == AckStep::kSendNext) SendFileBlock();
      break;
    case LinkPhase::PHASE_SYSFILE_BLOCK:
      if (WaitBlockAck() == AckStep::kSendNext) SendSysFileBlock();
      break;
    case LinkPhase::PHASE_DOWNLOAD_BLOCK:
      if (ReceiveBlock() == ReceiveStep::kBlockStored) ++s.blockNumber;
      break;
  }
}

// Bytes still lacking from the packet that has begun: with 10 received and a length field of 20,
// the response takes 21 with its checksum, so 11. An impossible length, or a packet already whole,
// gives 1, never 0.
size_t Exchange::BytesWanted() const {
  const CommandState& s = m_state;
  const int count = s.rx.ReceivedCount();
  // Nothing has begun: a control byte may be all that comes.
  if (count == 0) return 1;
  const uint8_t* p = s.rx.PeekReceived();
  int wanted = 1;
  switch (s.phase) {
    case LinkPhase::PHASE_RESPONSE:
      if (const int size = ResponseSize(p, count); size > 0) wanted = size - count;
      break;
    case LinkPhase::PHASE_DOWNLOAD_BLOCK:
      if (p[0] == SOH) wanted = kBlockSize - count;
      break;
    default:
      break;
  }
  return static_cast<size_t>(std::max(wanted, 1));
}

// A whole block is due only between the blocks of a running download. With transferSize at 0 just
// the EOT is to come, so a full block must not be counted on.
size_t Exchange::BytesDue() const {
  const CommandState& s = m_state;
  const bool blockNext = s.commandActive && !s.cancelPending && s.phase == LinkPhase::PHASE_DOWNLOAD_BLOCK &&
                         s.transferSize > 0 && s.rx.ReceivedCount() == 0;
  return blockNext ? kBlockSize : 0;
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
      Write(answer.data(), answer.size());
      return true;
    }
  }
  // Keep room for one more full read so a later greeting can still be stored.
  if (rx.Room() < static_cast<int>(READ_CHUNK)) DiscardInput();
  return false;
}

bool Exchange::WaitAnswerAck() {
  Disarm();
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
  const bool crBefore = std::exchange(s.droppedCr, false);
  if (byte == ACK) {
    s.watchdog.retries = 0;
    return true;
  }
  // A sender that gives up may repeat its CAN; a run of nothing else still means CAN.
  if (byte == CAN) {
    const uint8_t* rest = s.rx.PeekReceived();
    if (std::all_of(rest, rest + s.rx.ReceivedCount(), [](uint8_t b) { return b == CAN; })) s.rx.Clear();
  }
  // The device refuses with NAK or CAN on its own. Several bytes at once, or any other byte,
  // are what an exchange broken off mid-block left on the line (or noise): dropped, neither
  // counted nor answered with a resend; the watchdog still resends in time.
  if (s.rx.ReceivedCount() > 0 || (byte != NAK && byte != CAN)) {
    if (DropNoise(crBefore, byte)) {
      // The device started afresh: it answers no request before a negotiation, so resending
      // would only wait out the retries. Refused for good, as by the last refusal.
      s.commandResult = Q417_ERR_COMM;
      FinishExchange();
    }
    return false;
  }
  if (byte == CAN) {
    s.commandResult = Q417_ERR_COMM;
    FinishExchange();
    return false;
  }
  if (++s.watchdog.retries > kMaxRequestResends) {
    s.commandResult = Q417_ERR_COMM;
    FinishExchange();
    return false;
  }
  DiscardInput();
  ResendLastPacket();
  Arm(kAckWaitSeconds);
  return false;
}

bool Exchange::DropNoise(bool crBefore, uint8_t first) {
  CommandState& s = m_state;
  bool greeting = crBefore && first == LF;
  const uint8_t* rest = s.rx.PeekReceived();
  const int n = s.rx.ReceivedCount();
  uint8_t previous = first;
  for (int i = 0; i < n && !greeting; previous = rest[i++]) greeting = previous == CR && rest[i] == LF;
  s.droppedCr = !greeting && (n > 0 ? rest[n - 1] : first) == CR;
  s.rx.Clear();
  return greeting;
}

void Exchange::ParseResponse() {
  CommandState& s = m_state;
  const int count = s.rx.ReceivedCount();
  if (count == 0) return;
  const uint8_t* p = s.rx.PeekReceived();
  const int size = ResponseSize(p, count);
  if (size == 0 || count < size) {
    Arm(kPartialWaitSeconds);
    return;
  }
  const int length = size - 1;
  Disarm();
  if (s.cancelPending) {
    AbortExchange();
    s.commandResult = Q417_CANCELLED;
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
  // Copies only on status 0, into a buffer the caller gave, and when the response reaches that
  // far, so nothing past its end is read.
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
  // A page holds no more entries than are inside it, whatever its count says.
  const int entries = page.entriesPresent;
  if (entries > kMaxListingEntries - s.entryCount) {
    AbortExchange();
    s.endCause = EndlessListingCause(kMaxListingEntries);
    return;
  }
  s.entryCount += entries;
  s.deviceFree = page.freeBytes;
  if (s.commandResult != 0) {
    SendAck();
    FinishExchange();
    return;
  }
  for (int i = 0; i < entries && s.outRoom >= kDirEntrySize; ++i) {
    const uint8_t* entry = page.entries + i * kDirEntrySize;
    s.outRoom -= kDirEntrySize;
    if (DirEntry::IsDamaged(entry)) {
      s.commandResult = Q417_DIR_READ_ERROR;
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
  if (entries < kFullPage) {
    FinishExchange();
    return;
  }
  s.phase = LinkPhase::PHASE_REQUEST_ACK;
  SendPacket(kContinuation, sizeof kContinuation);
  Arm(kAckWaitSeconds);
}

void Exchange::HandleCheckDiskStep(const uint8_t* r, int length) {
  CommandState& s = m_state;
  const CheckDiskStep step = ReadCheckDiskStep(r, length);
  // After either kind of step HandleResponse sends the ACK and ends the command.
  if (step.summary) {
    s.eofState = EofState::kLastBlockOut;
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
