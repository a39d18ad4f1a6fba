// One open port behind the serial driver: a local terminal (serial_port_posix.cpp) or a
// serial port on another machine reached over TCP (network_port.cpp). SerialPort owns one and
// picks it by the port's name; the engine and the reader thread see no difference.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "link/line_setup.h"
#include "link/link_port.h"

namespace q417 {

struct NetworkAddress;

class PortBackend {
 public:
  virtual ~PortBackend() = default;
  // Probes the cable and configures the line, once, right after the open. `port` is the
  // driver's front end, through which the speed adapter's bytes go out (and are traced).
  virtual void SetUp(LinkPort& port) = 0;
  // What the reader thread polls for input.
  virtual int Fd() const = 0;
  virtual LineMode Mode() const = 0;
  // Only what has already arrived, at most max bytes: 0 when none, -1 when the line is gone.
  virtual long Read(uint8_t* buffer, size_t max) = 0;
  // Once Read has said the line is gone: what went, in a line (link/link_causes.h).
  virtual std::string LossCause() const = 0;
  // Bytes received and not yet read (at least what the next reads will deliver).
  virtual size_t Available() const = 0;
  // Writes within a time limit; never discards bytes written before.
  virtual void Write(const uint8_t* bytes, size_t count) = 0;
  virtual void PurgeInput() = 0;
  // Whether input arrives a byte at a time, each waking the reader (a tty), rather than in
  // pieces of a packet (a socket's segments).
  virtual bool WakesPerByte() const { return true; }
  // Lets written bytes go out (bounded), drops DTR and RTS, discards input, closes.
  virtual void Close() = 0;
};

// nullptr when the path is missing, not a terminal, or held by another program.
std::unique_ptr<PortBackend> OpenTtyPort(const std::string& path, uint32_t bitsPerSecond);
// nullptr when the port cannot be reached or will not take the settings; `cause` says why.
std::unique_ptr<PortBackend> OpenNetworkPort(const NetworkAddress& address, uint32_t bitsPerSecond, std::string* cause);

}  // namespace q417
