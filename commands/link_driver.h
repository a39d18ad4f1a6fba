// The process's one serial link: the port that outlives calls, its reader thread, and the
// port owner published to the other processes.
#pragma once

#include <cstdint>

#include "commands/controller_host.h"
#include "link/reader_thread.h"
#include "link/serial_port.h"

namespace q417 {

class LinkDriver : public LinkControl {
 public:
  static LinkDriver& Instance();

  void ConfigurePort(int32_t port, int32_t baudCode) override;
  bool OtherProcessOwnsPort() override;
  bool StartLink(uint8_t op, ReaderSink& sink) override;
  void StopLink(uint8_t currentOp) override;
  void DrainStaleInput() override { m_port.DrainStaleInput(); }
  LinkPort& Port() override { return m_port; }

  // A port is open somewhere in the system.
  bool AnyPortOpen();
  // Closes this process's port, if it has one, and withdraws it from the other processes.
  void ClosePort();

 private:
  LinkDriver();
  ~LinkDriver();
  bool OpenPort();

  PortSettings m_settings;
  SerialPort m_port;
  ReaderThread m_reader;
  int64_t m_ownPortHandle = -1;
};

}  // namespace q417
