/*
 * Plays the device's side of the link as a state machine driven by received bytes and by the time
 * the caller passes in. Receive lets Tick expire what is overdue, then OnByte routes each byte by
 * m_phase and the collectors: to a request, a pending answer, a running transfer or the
 * negotiation. A request is acknowledged, carried out and answered; the PC's ACK to that response
 * then sets off m_afterAck, which may start a transfer. Output goes through Send into m_output,
 * from which TakeDue hands it out, and NextEventMs tells when something is next due.
 */
#include "emulator/device.h"

#include <algorithm>
#include <string>
#include <utility>

#include "emulator/line_pacer.h"
#include "link/packet.h"
#include "link/protocol.h"

namespace vsim {

Device::Device(DeviceOptions options) : m_options(std::move(options)), m_answer(q417::NegoAnswer()) {
  m_state.version = m_options.version;
  // With an interval of 0 and a line that takes no time, the next greeting would be due the moment
  // the last was sent, and a caller following NextEventMs would never get past it.
  m_options.greetIntervalMs = std::max(m_options.greetIntervalMs, 1);
  m_state.disk = FlashDisk(std::clamp(m_options.diskBytes, DiskSpace::kClusterBytes, FlashDisk::kMaxSizeBytes));
  m_state.clock = DeviceClock(m_options.clockStart.value_or(HostCalendarNow()));
  // The callback is set after the disk is assigned, since it belongs to that disk object. It holds
  // this, so the Device has to stay at its address.
  m_state.disk.SetClock([this] { return ToDos(m_state.clock.Now()); });
  m_state.power = m_options.power;
  m_state.sysFile = m_options.sysFile;
  SetUpDisk();
  SetUpSystemFile();
}

void Device::SetUpDisk() {
  // A folder that cannot be attached leaves its error in m_setupError and skips the filling.
  if (!m_options.hostRoot.empty() && !m_state.disk.AttachHostFolder(m_options.hostRoot, &m_setupError)) return;
  if (m_options.fillFiles > 0) {
    if (const uint16_t s = m_state.disk.Fill("\\", m_options.fillFiles)) {
      m_setupError = "filling the disk failed with status " + std::to_string(s);
    }
  }
}

void Device::SetUpSystemFile() {
  if (m_options.sysFilePath.empty()) return;
  std::string error;
  // The load is tried even after a disk error, but the first error is the one kept.
  if (!LoadSystemFile(m_options.sysFilePath, m_state.sysFile, &error) && m_setupError.empty()) m_setupError = error;
}

void Device::Receive(const uint8_t* bytes, size_t count, int64_t nowMs) {
  if (count == 0) return;
  // A stalled packet must be given up before these bytes could complete it.
  Tick(nowMs);
  LogReceived(bytes, count);
  m_lastReceiveMs = nowMs;
  for (size_t i = 0; i < count; ++i) OnByte(bytes[i], nowMs);
}

void Device::Tick(int64_t nowMs) {
  m_state.clock.Advance(nowMs);
  // The next chunk is timed from now and not from the missed moment, so a late Tick sends one
  // chunk, not a backlog.
  if (m_babbleDueMs && nowMs >= *m_babbleDueMs) {
    Send(std::vector<uint8_t>(kBabbleChunk, 0), nowMs);
    m_babbleDueMs = nowMs + kBabbleGapMs;
  }
  // A would-be request that stalled was none. Its bytes go to the transfer before the deadlines
  // below are checked, so that they still count as heard.
  if (m_transferCollector.Collecting() && nowMs >= m_transferCollector.StallDeadlineMs()) {
    m_transferCollector.Drop();
    ReleaseWithheld(m_withheld.size(), nowMs);
  }
  if (m_phase == Phase::kReceiving) Apply(m_receiver->Tick(nowMs), nowMs);
  if (Transferring() && nowMs >= TransferDeadlineMs()) EndTransfer(TransferEnd::kAbandoned);
  if (m_collector.Collecting() && nowMs >= m_collector.StallDeadlineMs()) {
    m_collector.Drop();
    ++m_counters.droppedPartials;
  }
  // Once the wait is over the planned transfer is gone, and a late NAK is only counted: the
  // response is not repeated.
  if (m_phase == Phase::kAwaitingAnswer && nowMs >= QuietSinceMs() + kAnswerWaitMs) {
    m_phase = Phase::kIdle;
    m_plan = TransferPlan{};
  }
  // Sending moves m_lineFreeMs to now or later, which restarts the interval for the next greeting.
  if (MayGreet() && nowMs >= QuietSinceMs() + m_options.greetIntervalMs) {
    Send({m_options.greeting.begin(), m_options.greeting.end()}, nowMs);
  }
}

// Drops everything about the current exchange, queued output included, but keeps the disk, the
// clock and the system file.
void Device::PowerCycle(int64_t nowMs) {
  Tick(nowMs);
  if (Transferring()) EndTransfer(TransferEnd::kAbandoned);
  m_collector.Drop();
  m_babbleDueMs.reset();
  m_output.clear();
  m_phase = Phase::kIdle;
  m_plan = TransferPlan{};
  m_afterAck = AfterAck::kNothing;
  m_recentCount = 0;
  m_state.linked = false;
  // This is stricter than being unlinked: OnRequest counts requests but gives no reply at all
  // until OnNegotiated clears the flag.
  m_awaitingNegotiation = true;
  // It starts talking once it is up, as after any silence.
  m_lastReceiveMs = nowMs;
  m_lastDueMs = std::max(m_lastDueMs, nowMs);
  m_lineFreeMs = std::max(m_lineFreeMs, nowMs);
}

std::vector<OutputChunk> Device::TakeDue(int64_t nowMs) {
  std::vector<OutputChunk> due;
  // Send never queues a chunk with an earlier time than the one before, so the first chunk not yet
  // due ends the search.
  while (!m_output.empty() && m_output.front().dueMs <= nowMs) {
    due.push_back(std::move(m_output.front()));
    m_output.pop_front();
  }
  return due;
}

// Mirrors the deadlines of Tick and adds the first queued chunk. A deadline added to Tick must be
// added here as well, or a caller that sleeps until this time would oversleep it. Empty means
// nothing is pending; a time already past means it is overdue.
std::optional<int64_t> Device::NextEventMs() const {
  std::optional<int64_t> next;
  auto consider = [&next](int64_t t) { next = next ? std::min(*next, t) : t; };
  if (!m_output.empty()) consider(m_output.front().dueMs);
  if (m_babbleDueMs) consider(*m_babbleDueMs);
  if (m_collector.Collecting()) consider(m_collector.StallDeadlineMs());
  if (m_transferCollector.Collecting()) consider(m_transferCollector.StallDeadlineMs());
  if (m_phase == Phase::kAwaitingAnswer) consider(QuietSinceMs() + kAnswerWaitMs);
  if (Transferring()) consider(TransferDeadlineMs());
  if (m_phase == Phase::kReceiving) {
    if (const auto stall = m_receiver->NextEventMs()) consider(*stall);
  }
  if (MayGreet()) consider(QuietSinceMs() + m_options.greetIntervalMs);
  return next;
}

void Device::SetLinePace(int baud) { m_byteUs = LinePacer::ByteUs(baud); }

void Device::OnByte(uint8_t byte, int64_t nowMs) {
  if (byte == q417::CAN) m_babbleDueMs.reset();
  // Blocks, EOT and ACK are no requests, though they start with bytes a request may start with.
  if (Transferring()) {
    OnTransferInput(byte, nowMs);
    return;
  }
  // A packet under way comes before the answer check below, so a byte inside it that equals ACK,
  // NAK or CAN is taken as data.
  if (m_collector.Collecting()) {
    Collect(byte, nowMs);
    return;
  }
  if (m_phase == Phase::kAwaitingAnswer && (byte == q417::ACK || byte == q417::NAK || byte == q417::CAN)) {
    OnAnswerByte(byte, nowMs);
    return;
  }
  // NAK and CAN cannot start a packet; with no response outstanding there is nothing to do.
  if (byte == q417::NAK) {
    ++m_counters.naks;
    return;
  }
  if (byte == q417::CAN) {
    ++m_counters.cans;
    return;
  }
  if (PacketCollector::StartsPacket(byte)) {
    // A packet start breaks the negotiation sequence, so matching begins again from nothing.
    m_recentCount = 0;
    Collect(byte, nowMs);
    return;
  }
  if (!m_state.linked) WatchForNegotiation(byte, nowMs);
}

void Device::Collect(uint8_t byte, int64_t nowMs) {
  switch (m_collector.Push(byte, nowMs)) {
    case PacketCollector::Result::kPending:
      break;
    case PacketCollector::Result::kComplete:
      OnRequest(m_collector.TakePacket(), nowMs);
      break;
    case PacketCollector::Result::kBadChecksum:
      ++m_counters.badChecksums;
      Send({q417::NAK}, nowMs);
      break;
    case PacketCollector::Result::kResynced:
      m_counters.resyncBytes += m_collector.TakeResyncCount();
      break;
  }
}

void Device::OnAnswerByte(uint8_t byte, int64_t nowMs) {
  // The phase stays as it is, so the PC can ask for the same response again and again without the
  // request being carried out twice.
  if (byte == q417::NAK) {
    ++m_counters.naks;
    TransmitResponse(nowMs);
    return;
  }
  m_phase = Phase::kIdle;
  if (byte == q417::CAN) {
    ++m_counters.cans;
    // CAN cancels what was to follow, a transfer or the unlinking. What Carry has already done to
    // the device stands.
    m_plan = TransferPlan{};
    return;
  }
  ++m_counters.acks;
  switch (m_afterAck) {
    case AfterAck::kNothing:
      break;
    case AfterAck::kUnlink:
      m_state.linked = false;
      break;
    case AfterAck::kSendFile:
    case AfterAck::kReceiveFile:
    case AfterAck::kReceiveSystemFile:
      StartTransfer(nowMs);
      break;
  }
}

// m_recent is a sliding window over the last bytes, so noise in front does no harm. If the answer
// were "ABC", the bytes x, A, B, C would give the windows "xAB" and then "ABC", which matches.
void Device::WatchForNegotiation(uint8_t byte, int64_t nowMs) {
  if (m_recentCount == m_recent.size()) {
    std::rotate(m_recent.begin(), m_recent.begin() + 1, m_recent.end());
    m_recent.back() = byte;
  } else {
    m_recent[m_recentCount++] = byte;
  }
  if (m_recentCount == m_recent.size() && m_recent == m_answer) {
    m_recentCount = 0;
    OnNegotiated(nowMs);
  }
}

void Device::OnNegotiated(int64_t nowMs) {
  ++m_counters.answers;
  if (m_faults.noAckAfterAnswer) return;
  // A PC that gave up on a response and negotiates afresh will not answer it any more.
  m_phase = Phase::kIdle;
  m_babbleDueMs.reset();
  m_state.linked = true;
  m_awaitingNegotiation = false;
  std::vector<uint8_t> lead;
  if (m_faults.crlfBeforeAck) lead = {q417::CR, q417::LF};
  // With a gap the stray letter and the ACK go out as two chunks, the second later by strayGapMs;
  // without one they share a chunk, after CR and LF if those are asked for too.
  if (m_faults.strayBeforeAck) {
    lead.push_back(kStrayLetter);
    if (m_faults.strayGapMs > 0) {
      Send(std::move(lead), nowMs);
      Send({q417::ACK}, nowMs + m_faults.strayGapMs);
      return;
    }
  }
  lead.push_back(q417::ACK);
  Send(std::move(lead), nowMs);
}

void Device::OnRequest(const std::vector<uint8_t>& packet, int64_t nowMs) {
  const uint8_t op = packet[0];
  ++m_counters.requests[op];
  m_babbleDueMs.reset();
  if (m_awaitingNegotiation) return;
  // This fault counts down: with 2 set, two requests are refused and the third is taken. The CAN
  // fault below has no count and holds until it is cleared.
  if (m_faults.nakRequests > 0) {
    --m_faults.nakRequests;
    Send({q417::NAK}, nowMs);
    return;
  }
  if (m_faults.canRequests) {
    Send({q417::CAN}, nowMs);
    return;
  }
  Send({q417::ACK}, nowMs);
  if (m_faults.babble == Faults::Babble::kAfterRequestAck) {
    // The request was acknowledged but is not carried out; zero bytes follow until a CAN, another
    // request, a negotiation or a power cycle stops them.
    m_babbleDueMs = nowMs;
    return;
  }

  // The length counts the header and the payload but not the checksum: in 06 00 04 00 F5 it is 4,
  // which leaves an empty payload.
  const size_t length = q417::ReadU16(&packet[2]);
  Request request{op, packet[1], {packet.begin() + q417::kPacketHeaderSize, packet.begin() + length}};
  Reply reply = Carry(request);

  // The status takes the first two payload bytes, so a reply of 3 bytes makes a payload of 5.
  std::vector<uint8_t> payload(2 + reply.payload.size());
  q417::WriteU16(payload.data(), reply.status);
  std::copy(reply.payload.begin(), reply.payload.end(), payload.begin() + 2);
  m_response = q417::FramePacket(m_faults.wrongOp.value_or(op), reply.sub, payload.data(), payload.size());
  m_afterAck = reply.afterAck;
  // The plan waits here until the PC acknowledges the response; only then does StartTransfer use
  // it.
  m_plan = std::move(reply.transfer);
  m_phase = Phase::kAwaitingAnswer;
  TransmitResponse(nowMs + std::max(m_faults.responseDelayMs, 0));
}

Reply Device::Carry(const Request& request) {
  // A forced failure leaves the device as it was, as a real failed operation would.
  if (auto it = m_faults.statusFor.find(request.op); it != m_faults.statusFor.end()) {
    return Reply{it->second, {}, AfterAck::kNothing};
  }
  return m_operations.Dispatch(request, m_state, m_faults);
}

void Device::TransmitResponse(int64_t dueMs) {
  // Faults work on a copy. m_response stays intact, so a repeat after NAK is correct once
  // corruptResponses has run down to 0.
  std::vector<uint8_t> bytes = m_response;
  if (m_faults.corruptResponses > 0) {
    --m_faults.corruptResponses;
    bytes.back() = static_cast<uint8_t>(~bytes.back());
  }
  const size_t chunk = m_faults.splitChunk > 0 ? static_cast<size_t>(m_faults.splitChunk) : bytes.size();
  const int64_t gap = std::max(m_faults.splitGapMs, 0);
  // A response of 10 bytes with a chunk of 4 and a gap of 50 ms goes out as 4, 4 and 2 bytes, at
  // 0, 50 and 100 ms after dueMs.
  for (size_t at = 0; at < bytes.size(); at += chunk, dueMs += gap) {
    const size_t n = std::min(chunk, bytes.size() - at);
    Send({bytes.begin() + at, bytes.begin() + at + n}, dueMs);
  }
}

void Device::StartTransfer(int64_t nowMs) {
  m_transferHeardMs = nowMs;
  if (m_afterAck == AfterAck::kSendFile) {
    m_sender.emplace(std::move(m_plan.contents), m_faults, m_counters.transfer);
    m_phase = Phase::kSending;
    return;
  }
  // Both kinds of upload share this path. Commit tells them apart by m_afterAck, which therefore
  // has to last until EndTransfer.
  m_receiver.emplace(m_plan.size, m_faults, m_counters.transfer);
  m_phase = Phase::kReceiving;
  Apply(m_receiver->Begin(), nowMs);
}

void Device::OnTransferByte(uint8_t byte, int64_t nowMs) {
  if (m_phase == Phase::kSending && byte == q417::NAK && m_sender->AwaitingStart() &&
      m_faults.babble == Faults::Babble::kAtDownloadStart) {
    ++m_counters.transfer.naks;
    // The transfer ends before the babble is scheduled, so the zero bytes come from an idle
    // device.
    EndTransfer(TransferEnd::kAbandoned);
    m_babbleDueMs = nowMs;
    return;
  }
  if (m_phase == Phase::kSending) {
    Apply(m_sender->OnByte(byte), nowMs);
  } else {
    Apply(m_receiver->OnByte(byte, nowMs), nowMs);
  }
}

// Lets a new request break into a transfer. Bytes that could be one are fed to
// m_transferCollector; during an upload they are also held back in m_withheld until it is clear
// whose they are.
void Device::OnTransferInput(uint8_t byte, int64_t nowMs) {
  if (!m_transferCollector.Collecting()) {
    // Only a byte that no answer, block or EOT of the transfer starts with begins a request;
    // bytes inside an upload block never do.
    const bool transferByte = byte == q417::ACK || byte == q417::NAK || byte == q417::CAN || byte == q417::SOH ||
                              byte == q417::EOT || (m_receiver && !m_receiver->BetweenBlocks());
    if (transferByte || !PacketCollector::StartsPacket(byte)) {
      OnTransferByte(byte, nowMs);
      return;
    }
  }
  switch (m_transferCollector.Push(byte, nowMs)) {
    case PacketCollector::Result::kComplete: {
      const std::vector<uint8_t> packet = m_transferCollector.TakePacket();
      // The order matters twice: the packet is taken before EndTransfer drops the collector, and
      // OnRequest comes last because EndTransfer would wipe the plan and phase the new request
      // sets.
      EndTransfer(TransferEnd::kAbandoned);
      OnRequest(packet, nowMs);
      return;
    }
    case PacketCollector::Result::kResynced:
      m_counters.resyncBytes += m_transferCollector.TakeResyncCount();
      break;
    case PacketCollector::Result::kBadChecksum:  // noise, not a request: no NAK in a transfer
    case PacketCollector::Result::kPending:
      break;
  }
  // A download takes only ACK, NAK and CAN and ignores the rest: it sees every byte at once.
  if (m_phase == Phase::kSending) {
    OnTransferByte(byte, nowMs);
    return;
  }
  // The collector's bytes are the newest of the withheld ones. If 4 are withheld and the collector
  // still holds 1, the oldest 3 go to the receiver in the order they came.
  m_withheld.push_back(byte);
  // What the collector let go of was no request.
  ReleaseWithheld(m_withheld.size() - m_transferCollector.Size(), nowMs);
}

void Device::ReleaseWithheld(size_t n, int64_t nowMs) {
  // The bytes are moved to a local copy first: OnTransferByte can end the transfer, and
  // EndTransfer clears m_withheld. Whatever is left after such an end is discarded.
  const std::vector<uint8_t> released(m_withheld.begin(), m_withheld.begin() + static_cast<long>(n));
  m_withheld.erase(m_withheld.begin(), m_withheld.begin() + static_cast<long>(n));
  for (uint8_t b : released) {
    if (!Transferring()) break;
    OnTransferByte(b, nowMs);
  }
}

bool Device::TransferMuted() const { return (m_sender && m_sender->Muted()) || (m_receiver && m_receiver->Muted()); }

// The step is taken by value because the answer and the ending may be replaced below before they
// are acted on.
void Device::Apply(TransferStep step, int64_t nowMs) {
  if (step.heard) m_transferHeardMs = nowMs;
  if (step.end == TransferEnd::kCompleted && m_phase == Phase::kReceiving) {
    // The PC learns from the answer to its EOT whether the file was stored.
    const bool stored = Commit();
    step.send = {stored ? q417::ACK : q417::CAN};
    if (!stored) step.end = TransferEnd::kAbandoned;
  }
  // Muting comes after Commit, so a muted upload can be stored although the PC never hears of it.
  if (TransferMuted()) step.send.clear();
  if (!step.send.empty()) Send(std::move(step.send), nowMs);
  // This has to be last: EndTransfer destroys the sender and receiver that TransferMuted and
  // Commit read.
  if (step.end != TransferEnd::kRunning) EndTransfer(step.end);
}

bool Device::Commit() {
  std::vector<uint8_t> data = m_receiver->TakeData();
  if (m_afterAck == AfterAck::kReceiveSystemFile) {
    // A file of the wrong size leaves the old system file untouched, and Apply answers with CAN.
    if (data.size() != m_state.sysFile.size()) return false;
    std::copy(data.begin(), data.end(), m_state.sysFile.begin());
    return true;
  }
  return m_state.disk.WriteFile(m_plan.path, std::move(data), m_plan.date, m_plan.time, m_plan.attributes) ==
         status::kOk;
}

// Returns to idle from either direction. Output already queued stays in m_output, so the last
// answer still goes out.
void Device::EndTransfer(TransferEnd end) {
  if (end == TransferEnd::kCompleted) {
    ++m_counters.transfer.completed;
  } else {
    ++m_counters.transfer.abandoned;
  }
  m_sender.reset();
  m_receiver.reset();
  m_transferCollector.Drop();
  m_withheld.clear();
  m_plan = TransferPlan{};
  m_afterAck = AfterAck::kNothing;
  m_phase = Phase::kIdle;
}

// Silence is counted from the end of the device's own output if that is later, so a block still
// travelling over a slow line does not use up the PC's time.
int64_t Device::TransferDeadlineMs() const { return std::max(m_transferHeardMs, m_lineFreeMs) + kTransferSilenceMs; }

// Rounds up to whole milliseconds: 3 bytes at 1042 us are 3126 us and count as 4 ms. At 0 us per
// byte the result is 0.
int64_t Device::LineMs(size_t bytes) const { return (static_cast<int64_t>(bytes) * m_byteUs + 999) / 1000; }

void Device::Send(std::vector<uint8_t> bytes, int64_t dueMs) {
  // One line: nothing overtakes what was queued before it.
  dueMs = std::max(dueMs, m_lastDueMs);
  // If a chunk is already due at 150, one sent for 100 goes out at 150 as well.
  m_lastDueMs = dueMs;
  m_lineFreeMs = std::max(m_lineFreeMs, dueMs) + LineMs(bytes.size());
  // A silent device still books the line time above, so its deadlines and greeting intervals run
  // as if it had spoken.
  if (m_faults.silent) return;
  m_output.push_back(OutputChunk{dueMs, std::move(bytes)});
}

void Device::LogReceived(const uint8_t* bytes, size_t count) {
  std::vector<uint8_t>& log = m_counters.received;
  log.insert(log.end(), bytes, bytes + count);
  // A demo can run for days: keep the newest bytes and drop a quarter at a time.
  if (log.size() > DeviceCounters::kReceivedLogLimit) {
    log.erase(log.begin(), log.end() - DeviceCounters::kReceivedLogLimit * 3 / 4);
  }
}

// The line is quiet from the later of the last byte received and the end of the device's own
// output.
int64_t Device::QuietSinceMs() const { return std::max(m_lastReceiveMs, m_lineFreeMs); }

bool Device::MayGreet() const {
  // A greeting in the middle of an exchange would land in the PC's response.
  return !m_state.linked && !m_collector.Collecting() && m_phase == Phase::kIdle;
}

}  // namespace vsim
