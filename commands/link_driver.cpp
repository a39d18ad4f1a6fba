#include "commands/link_driver.h"

#include "commands/lock_scope.h"
#include "commands/shared_link_state.h"
#include "link/protocol.h"

namespace q417 {

LinkDriver& LinkDriver::Instance() {
  static LinkDriver driver;
  return driver;
}

// The shared state is made first so that it is still there when the driver is torn down
// at exit and withdraws its port.
LinkDriver::LinkDriver() { SharedLinkState::Instance(); }

LinkDriver::~LinkDriver() {
  // The reader works on m_port, so it has to be finished before the port is closed under it.
  m_reader.StopAndJoin();
  ClosePort();
}

void LinkDriver::ConfigurePort(int32_t port, int32_t baudCode) { m_settings = q417::ConfigurePort(port, baudCode); }

SharedLinkState& LinkDriver::StateFor(int32_t port) {
  // The open link keeps the state it was published in, whatever a later call names.
  if (SharedLinkState* published = m_published) return *published;
  if (LockScopeFromEnvironment() == LockScope::kPort) {
    if (const auto device = PortDevice(PortPath(q417::ConfigurePort(port, 0).portNumber))) {
      return SharedLinkState::ForDevice(*device);
    }
  }
  return SharedLinkState::Instance();
}

SharedLinkState& LinkDriver::BeginCall(int32_t port) {
  SharedLinkState& state = StateFor(port);
  m_callState = &state;
  return state;
}

SharedLinkState& LinkDriver::CallState() {
  SharedLinkState* state = m_callState;
  return state != nullptr ? *state : SharedLinkState::Instance();
}

// With no port open here and none published, both sides are kNoPort after a ClosePort and the
// answer is false; a handle published by another process differs from ours and gives true.
bool LinkDriver::OtherProcessOwnsPort() { return CallState().PortHandle() != m_ownPortHandle; }

bool LinkDriver::AnyPortOpen(int32_t port) { return StateFor(port).PortHandle() != kNoPort; }

bool LinkDriver::OpenPort() {
  if (!m_port.OpenPort(m_settings)) return false;
  m_ownPortHandle = SharedLinkState::MakeHandle(m_port.Fd());
  SharedLinkState& state = CallState();
  // From here on StateFor returns this state for every port number, until ClosePort resets the
  // pointer.
  m_published = &state;
  state.PublishPort(m_ownPortHandle);
  return true;
}

void LinkDriver::ClosePort() {
  if (m_port.IsOpen()) m_port.ClosePort();
  // The exchange takes the pointer and clears it in one step, so a repeated ClosePort finds null
  // and withdraws nothing a second time.
  SharedLinkState* published = m_published.exchange(nullptr);
  if (m_ownPortHandle != kNoPort && published != nullptr) published->ClearPort();
  m_ownPortHandle = kNoPort;
}

bool LinkDriver::StartLink(uint8_t op, ReaderSink& sink) {
  // Only these two ops may open a closed port. Any other op on a closed port skips the reader
  // start as well and ends in false.
  if (!m_port.IsOpen() && (op == OP_NEGO || op == OP_END)) OpenPort();
  if (m_port.IsOpen() && m_reader.Start(m_port, sink)) return true;
  // Also reached when the port is open but the reader did not start; closing it withdraws the
  // published handle too.
  ClosePort();
  return false;
}

void LinkDriver::StopLink(uint8_t currentOp) {
  m_reader.StopAndJoin();
  // A line that went away (an adapter unplugged, the emulator restarted, a dropped
  // connection) is closed as a failed negotiation's is, so the next call opens the path
  // again instead of failing on the dead descriptor for ever.
  if (currentOp == OP_END || m_port.LineGone()) ClosePort();
}

}  // namespace q417
