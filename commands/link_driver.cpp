#include "commands/link_driver.h"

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
  m_reader.StopAndJoin();
  ClosePort();
}

void LinkDriver::ConfigurePort(int32_t port, int32_t baudCode) { m_settings = q417::ConfigurePort(port, baudCode); }

bool LinkDriver::OtherProcessOwnsPort() { return SharedLinkState::Instance().PortHandle() != m_ownPortHandle; }

bool LinkDriver::AnyPortOpen() { return SharedLinkState::Instance().PortHandle() != kNoPort; }

bool LinkDriver::OpenPort() {
  if (!m_port.OpenPort(m_settings)) return false;
  m_ownPortHandle = SharedLinkState::MakeHandle(m_port.Fd());
  SharedLinkState::Instance().PublishPort(m_ownPortHandle);
  return true;
}

void LinkDriver::ClosePort() {
  if (m_port.IsOpen()) m_port.ClosePort();
  if (m_ownPortHandle != kNoPort) SharedLinkState::Instance().ClearPort();
  m_ownPortHandle = kNoPort;
}

bool LinkDriver::StartLink(uint8_t op, ReaderSink& sink) {
  if (!m_port.IsOpen() && (op == OP_NEGO || op == OP_END)) OpenPort();
  if (m_port.IsOpen() && m_reader.Start(m_port, sink)) return true;
  ClosePort();
  return false;
}

void LinkDriver::StopLink(uint8_t currentOp) {
  m_reader.StopAndJoin();
  if (currentOp == OP_END) ClosePort();
}

}  // namespace q417
