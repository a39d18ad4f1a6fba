// The process's one serial link: the port that outlives calls, its reader thread, and the
// port owner published to the other processes.
#pragma once

#include <atomic>
#include <cstdint>

#include "commands/controller_host.h"
#include "link/reader_thread.h"
#include "link/serial_port.h"

namespace q417 {

class SharedLinkState;

class LinkDriver : public LinkControl {
 public:
  static LinkDriver& Instance();

  void ConfigurePort(int32_t port, int32_t baudCode) override;
  bool OtherProcessOwnsPort() override;
  bool StartLink(uint8_t op, ReaderSink& sink) override;
  void StopLink(uint8_t currentOp) override;
  void DrainStaleInput() override { m_port.DrainStaleInput(); }
  LinkPort& Port() override { return m_port; }

  // The busy word and port owner that guard a call on `port`: those this process published
  // its open port in, else those the lock scope picks for the port.
  SharedLinkState& StateFor(int32_t port);
  // Makes StateFor(port) the state of the call that starts now (the process runs one call at
  // a time) and returns it; the port owner is read and published there.
  SharedLinkState& BeginCall(int32_t port);
  // A port is open somewhere, as the state for `port` sees it.
  bool AnyPortOpen(int32_t port);
  // Closes this process's port, if it has one, and withdraws it from the other processes.
  void ClosePort();

 private:
  LinkDriver();
  ~LinkDriver();
  bool OpenPort();
  SharedLinkState& CallState();

  PortSettings m_settings;
  SerialPort m_port;
  ReaderThread m_reader;
  int64_t m_ownPortHandle = -1;
  // Atomic: u_nego on another thread looks while a call runs (and is then refused).
  std::atomic<SharedLinkState*> m_callState{nullptr};
  std::atomic<SharedLinkState*> m_published{nullptr};  // where the open port is published
};

}  // namespace q417
