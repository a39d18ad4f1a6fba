// The serial port driver: naming, opening, line set-up, reading, writing and closing the
// one port of the process.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "link/link_port.h"
#include "link/line_setup.h"
#include "link/port_backend.h"

namespace q417 {

// Largest number of bytes taken from the port in one read.
constexpr size_t READ_CHUNK = 132;
// A byte on the line: start bit, 8 data bits, stop bit.
constexpr long kBitsPerByte = 10;

struct PortSettings {
  uint8_t portNumber = 1;  // n of COMn: the low byte of the caller's port argument
  uint32_t baudRate = 9600;
};

// Baud code of the exports to bit/s: 3 38400, 4 19200, 5 9600, 6 4800, 7 2400, 8 1200,
// 9 600, 10 300, anything else 9600.
uint32_t BaudRateForCode(int32_t baudCode);

// PortSettings for a call's port and baud code.
PortSettings ConfigurePort(int32_t port, int32_t baudCode);

// Name of COMn: $VANTREL_COM<n> when set (a device path, rfc2217://HOST:PORT or
// socket://HOST:PORT), else /dev/ttyS<n-1>. Empty for n = 0.
std::string PortPath(uint8_t portNumber);

// The driver's front end: picks the backend by the port's name (a device path, or
// rfc2217:// or socket:// for a port on another machine), traces what passes, and gives the
// reader thread and the engine one port whichever it is.
class SerialPort : public LinkPort {
 public:
  SerialPort();
  ~SerialPort() override;
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // Opens COMn exclusively and sets the line up (probe, adapter sequence, 8N1 raw at
  // the speed). False when the path is missing, not a terminal, or held by another program,
  // or when a network port cannot be reached; nothing is written then.
  bool OpenPort(const PortSettings& settings);
  // Lets written bytes go out (bounded wait), drops DTR and RTS, discards input, closes.
  void ClosePort();
  bool IsOpen() const { return m_backend != nullptr; }
  int Fd() const;
  LineMode Mode() const;

  // Takes only what has already arrived: at most min(max, READ_CHUNK) bytes, 0 when none.
  // -1 when the line is gone (the other end hung up).
  long ReadPort(uint8_t* buffer, size_t max);
  // A read has found the line gone (a hang-up, a device that went away, a closed
  // connection): the descriptor is dead for good, and only opening the path again helps.
  bool LineGone() const { return m_gone; }
  // Bytes received and not yet read.
  size_t Available() const;
  // How long `bytes` take on the line at the port's speed.
  std::chrono::microseconds TimeOnLine(size_t bytes) const;
  bool WakesPerByte() const { return IsOpen() && m_backend->WakesPerByte(); }

  void WritePort(const uint8_t* bytes, size_t count) override;
  void WriteBlock(const uint8_t* bytes, size_t count) override;
  void PurgeInput() override;
  // Why the line went, or, while the port is closed, why a network port did not open.
  std::string LineLossCause() const override;
  // How many purges there have been: a reader that sees one happen while the engine handles
  // what it read knows that the driver held nothing more from before.
  uint64_t Purges() const { return m_purges; }
  // Reads and drops what arrives until the line has been quiet for a moment (bounded by a
  // couple of blocks' line time): the rest of what a device was sending when an exchange was
  // broken off, which would otherwise meet the next command's request.
  void DrainStaleInput();

 private:
  std::unique_ptr<PortBackend> m_backend;
  uint32_t m_bitsPerSecond = 9600;
  std::atomic<uint64_t> m_purges{0};
  std::atomic<bool> m_gone{false};  // set by the reader thread, read after it has stopped
  std::string m_openFailure;
};

}  // namespace q417
