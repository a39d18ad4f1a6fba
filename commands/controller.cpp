#include "commands/controller.h"

#include <algorithm>
#include <climits>

#include "commands/progress_steps.h"
#include "q417tov32.h"
#include "commands/transfer_progress.h"
#include "link/protocol.h"
#include "link/protocol_trace.h"
#include "link/retry_limits.h"

namespace q417 {
namespace {

// The timer counts milliseconds in an int: a longer time limit runs for the longest it holds
// (24 days) rather than wrapping round to a negative period that ends the command at once.
constexpr int32_t kLongestLimitSeconds = INT_MAX / 1000;

// Phases are changed all through the engine; each event is traced once, by comparing the
// phase before and after it. Made after the lock is taken, so it is read under it.
class PhaseTrace {
 public:
  explicit PhaseTrace(const LinkPhase& phase) : m_phase(phase), m_before(phase) {}
  ~PhaseTrace() {
    if (m_phase != m_before && trace::Enabled()) trace::Phase(m_before, m_phase);
  }
  PhaseTrace(const PhaseTrace&) = delete;
  PhaseTrace& operator=(const PhaseTrace&) = delete;

 private:
  const LinkPhase& m_phase;
  const LinkPhase m_before;
};

}  // namespace

Controller::Controller(CommandState& state, LinkControl& link, ControllerHost& host)
    : m_state(state), m_link(link), m_host(host), m_exchange(state, link.Port(), this) {}

int32_t Controller::EffectiveViewMode(int32_t viewMode, uint8_t op) {
  return (viewMode == 1 && op != OP_END) ? 2 : viewMode;
}

void Controller::Start(const CommandRequest& request) {
  CommandState& s = m_state;
  // The reader thread is started below; holding the lock until the request is out keeps it
  // from seeing a half-started exchange. It never waits for us while we hold it.
  std::lock_guard<std::mutex> guard(s.lock);
  const PhaseTrace phaseTrace(s.phase);
  const uint8_t op = request.op();
  if (s.viewMode < 0) {
    m_host.ShowDialog(false);
  } else {
    if (!m_host.DialogEnabled()) m_host.EnableDialog();
    m_host.ShowDialog(true);
  }
  m_link.ConfigurePort(request.port, request.baudCode);
  s.viewMode = EffectiveViewMode(s.viewMode, op);
  m_host.Present(request, s.viewMode);
  if (op == OP_NEGO && (s.viewMode == -1 || s.viewMode == -2)) {
    m_host.EnableCancel();
    m_host.EnableDialog();
  }
  s.currentOp = op;
  s.requestOp = op;
  s.progressPosition = 0;
  s.controllerEnded = false;
  s.commandActive = false;

  if (m_link.OtherProcessOwnsPort()) {
    s.commandResult = Q417_BUSY;
    m_host.EndDialog();
    return;
  }
  m_exchange.ResetExchange();
  s.commandActive = true;
  s.phase = op == OP_NEGO ? LinkPhase::PHASE_GREETING : LinkPhase::PHASE_REQUEST_ACK;
  if (!m_link.StartLink(op, *this)) {
    s.commandActive = false;
    s.commandResult = Q417_ERR_COMM;
    s.endCause = m_link.Port().LineLossCause();
    m_host.EndDialog();
    return;
  }
  m_exchange.DiscardInput();
  if (s.viewMode > 0) m_host.StartTimer(TIMER_LIMIT, std::min(s.viewMode, kLongestLimitSeconds) * 1000);
  if (op != OP_NEGO) {
    m_host.StartTimer(TIMER_WATCHDOG, kWatchdogPeriodMs);
    ArmWatchdog(s.watchdog, kAckWaitSeconds);
    m_exchange.SendPacket(request.packet, request.length());
  }
}

void Controller::OnTimer(int id) {
  std::lock_guard<std::mutex> guard(m_state.lock);
  const PhaseTrace phaseTrace(m_state.phase);
  // Once the exchange is over the reader thread ends the dialog; a late tick changes nothing.
  if (!m_state.commandActive) return;
  WatchdogTick();
  EndIfStoppedHere();
  if (id == TIMER_LIMIT && m_state.commandActive) TimeLimit();
}

void Controller::EndIfStoppedHere() {
  CommandState& s = m_state;
  // The engine gave up on this thread (CAN sent, result set): the reader thread may wait for
  // bytes that never come, so the end is ours to make.
  if (s.commandActive || s.controllerEnded) return;
  const int32_t result = s.commandResult;
  EndByController();
  s.commandResult = result;
}

void Controller::WatchdogTick() {
  CommandState& s = m_state;
  Watchdog& w = s.watchdog;
  if (!w.armed) return;
  if (!m_host.DialogEnabled()) {
    m_host.EnableCancel();
    m_host.EnableDialog();
  }
  w.toggle = !w.toggle;
  if (!w.toggle) ++w.counted;
  if (w.counted < w.limit) return;

  ++w.retries;
  if (trace::Enabled()) trace::WatchdogExpiry(s.phase, w.retries);
  if (s.cancelPending) {
    s.controllerEnded = true;
    m_exchange.AbortExchange();
    EndCommand();
    s.commandResult = Q417_CANCELLED;
    return;
  }
  if ((s.phase == LinkPhase::PHASE_REQUEST_ACK && w.retries > kMaxRequestResends) || w.retries > kMaxRetries) {
    EndByController();
    return;
  }
  switch (s.phase) {
    case LinkPhase::PHASE_REQUEST_ACK:
      m_exchange.DiscardInput();
      m_exchange.ResendLastPacket();
      ArmWatchdog(w, kAckWaitSeconds);
      break;
    case LinkPhase::PHASE_UPLOAD_START:
    case LinkPhase::PHASE_SYSFILE_START:
      EndByController();
      break;
    case LinkPhase::PHASE_UPLOAD_BLOCK:
    case LinkPhase::PHASE_SYSFILE_BLOCK:
      m_exchange.DiscardInput();
      m_exchange.ResendLastPacket();
      ArmWatchdog(w, kBlockWaitSeconds);
      break;
    case LinkPhase::PHASE_DOWNLOAD_BLOCK:
      m_exchange.DiscardInput();
      ArmWatchdog(w, kBlockWaitSeconds);
      m_exchange.NakOrGiveUp();
      break;
    default:
      // Waiting for the rest of a response: the count stays at the limit, so every further
      // tick adds a retry until the retries run out.
      break;
  }
}

void Controller::EndByController() {
  m_state.controllerEnded = true;
  m_host.StopTimer(TIMER_LIMIT);
  EndCommand();
}

void Controller::TimeLimit() {
  CommandState& s = m_state;
  s.controllerEnded = true;
  m_host.StopTimer(TIMER_WATCHDOG);
  m_host.StopTimer(TIMER_LIMIT);
  s.commandActive = false;
  s.commandResult = Q417_TIMEOUT;
  if (s.phase != LinkPhase::PHASE_GREETING) m_link.Port().WritePortByte(CAN);
  if (s.currentOp == OP_NEGO) s.currentOp = OP_END;
  m_host.EndDialog();
}

void Controller::OnCancel() {
  CommandState& s = m_state;
  std::lock_guard<std::mutex> guard(s.lock);
  const PhaseTrace phaseTrace(s.phase);
  if (!s.commandActive) return;
  if (s.viewMode == -1 || s.viewMode == -2) m_host.ShowCancelText();
  const bool negotiating = s.phase == LinkPhase::PHASE_GREETING || s.phase == LinkPhase::PHASE_NEGO_ACK;
  if (s.requestOp == OP_NEGO && negotiating) {
    s.controllerEnded = true;
    EndCommand();
    s.commandResult = Q417_CANCELLED;
    return;
  }
  // Carried out at the watchdog's next expiry at the latest, which must not be far off
  // whatever the device does meanwhile.
  if (s.phase == LinkPhase::PHASE_RESPONSE || !ExpiresWithin(s.watchdog, kCancelWaitSeconds))
    ArmWatchdog(s.watchdog, kCancelWaitSeconds);
  s.commandResult = Q417_CANCELLED;
  s.cancelPending = true;
}

void Controller::EndCommand() {
  CommandState& s = m_state;
  s.commandActive = false;
  s.commandResult = Q417_ERR_COMM;
  m_host.StopTimer(TIMER_WATCHDOG);
  m_host.StopTimer(TIMER_LIMIT);
  if (s.currentOp == OP_NEGO) s.currentOp = OP_END;
  m_host.EndDialog();
}

void Controller::BlockDone(int32_t blockNumber, int32_t size) {
  ReportTransferProgress(blockNumber, size);
  if (m_state.viewMode != -1) return;
  const int steps = StepProgress(blockNumber, size, m_state.progressPosition);
  if (steps == m_state.progressPosition) return;
  m_state.progressPosition = steps;
  m_host.PostProgress(steps);
}

void Controller::Finish() {
  uint8_t op;
  bool brokenOff;
  {
    std::lock_guard<std::mutex> guard(m_state.lock);
    op = m_state.currentOp;
    brokenOff = m_state.commandResult < 0 && m_state.commandResult != Q417_BUSY;
  }
  // Without the lock: stopping waits for the reader thread, which may want it.
  m_link.StopLink(op);
  // A command that failed may have left the device in the middle of a block or a response;
  // the rest of it must not meet the next command's request.
  if (brokenOff && op != OP_END) m_link.DrainStaleInput();
}

bool Controller::OnChunk(const uint8_t* bytes, size_t n) {
  std::lock_guard<std::mutex> guard(m_state.lock);
  const PhaseTrace phaseTrace(m_state.phase);
  if (!m_state.commandActive) return false;
  m_exchange.Receive(bytes, n);
  return m_state.commandActive;
}

void Controller::OnLineLost() {
  std::lock_guard<std::mutex> guard(m_state.lock);
  const PhaseTrace phaseTrace(m_state.phase);
  if (!m_state.commandActive) return;
  m_state.commandResult = Q417_ERR_COMM;
  m_state.endCause = m_link.Port().LineLossCause();
  m_exchange.FinishExchange();
}

bool Controller::StillActive() {
  std::lock_guard<std::mutex> guard(m_state.lock);
  return m_state.commandActive;
}

size_t Controller::BytesWanted() {
  std::lock_guard<std::mutex> guard(m_state.lock);
  return m_exchange.BytesWanted();
}

size_t Controller::BytesDue() {
  std::lock_guard<std::mutex> guard(m_state.lock);
  return m_exchange.BytesDue();
}

void Controller::OnReaderExit() {
  bool end = false;
  {
    std::lock_guard<std::mutex> guard(m_state.lock);
    if (m_state.controllerEnded) {
      m_state.controllerEnded = false;  // the controller has ended the dialog already
    } else {
      end = !m_state.commandActive;
    }
  }
  if (end) m_host.PostEnd();
}

}  // namespace q417
