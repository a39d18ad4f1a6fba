// Portable part of the serial driver: port names, line settings of a call, and the front end
// over the two backends.
#include "link/serial_port.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "common/network_address.h"
#include "link/protocol_trace.h"
#include "platform/library_messages.h"

namespace q417 {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// Draining what a device still sends after a broken-off exchange: the line counts as quiet
// after this long without a byte (or eight byte times on a slow line), and the drain takes at
// most two blocks' worth of line time within these bounds.
constexpr milliseconds kStaleQuiet{20};
constexpr size_t kStaleQuietBytes = 8;
constexpr size_t kStaleLimitBytes = 2 * 132;
constexpr milliseconds kStaleLimitMin{100};
constexpr milliseconds kStaleLimitMax{2000};

}  // namespace

uint32_t BaudRateForCode(int32_t baudCode) {
  switch (baudCode) {
    case 3:
      return 38400;
    case 4:
      return 19200;
    case 5:
      return 9600;
    case 6:
      return 4800;
    case 7:
      return 2400;
    case 8:
      return 1200;
    case 9:
      return 600;
    case 10:
      return 300;
    default:
      return 9600;
  }
}

PortSettings ConfigurePort(int32_t port, int32_t baudCode) {
  PortSettings settings;
  // Callers pass a 32-bit port; only its low byte names the port (257 is COM1).
  settings.portNumber = static_cast<uint8_t>(static_cast<uint32_t>(port) & 0xFFu);
  settings.baudRate = BaudRateForCode(baudCode);
  return settings;
}

std::string PortPath(uint8_t portNumber) {
  if (portNumber == 0) return {};  // there is no COM0
  const std::string variable = "VANTREL_COM" + std::to_string(portNumber);
  if (const char* path = std::getenv(variable.c_str()); path != nullptr && *path != '\0') return path;
  return "/dev/ttyS" + std::to_string(portNumber - 1);
}

SerialPort::SerialPort() = default;

SerialPort::~SerialPort() { ClosePort(); }

bool SerialPort::OpenPort(const PortSettings& settings) {
  // The port stays open from command to command; a later call's settings change nothing.
  if (IsOpen()) return true;
  const std::string name = PortPath(settings.portNumber);
  m_openFailure.clear();
  if (name.empty()) return false;
  // Looked up here, so a process that sets the variable before its first call is traced.
  trace::OpenFromEnvironment();
  if (IsNetworkPortName(name)) {
    std::string cause = "not a network port name (rfc2217://HOST:PORT or socket://HOST:PORT)";
    const auto address = ParseNetworkPort(name);
    if (address) m_backend = OpenNetworkPort(*address, settings.baudRate, &cause);
    if (!m_backend) {
      // -1 alone would leave the user guessing between a typo, a dead server and a busy port;
      // a caller that prints the call's cause (which is this text) has turned this off.
      if (LibraryMessagesOn())
        std::fprintf(stderr, "q417tov32: COM%u %s: %s\n", static_cast<unsigned>(settings.portNumber), name.c_str(),
                     cause.c_str());
      if (trace::Enabled()) trace::Line("OPEN %s failed: %s", name.c_str(), cause.c_str());
      m_openFailure = cause;
    }
  } else {
    m_backend = OpenTtyPort(name, settings.baudRate);
  }
  if (!m_backend) {
    trace::Close();  // the trace lives as long as the port
    return false;
  }
  m_bitsPerSecond = settings.baudRate;
  m_gone = false;
  m_backend->SetUp(*this);
  return true;
}

void SerialPort::ClosePort() {
  if (!IsOpen()) return;
  m_backend->Close();
  m_backend.reset();
  trace::Close();
}

int SerialPort::Fd() const { return IsOpen() ? m_backend->Fd() : -1; }

LineMode SerialPort::Mode() const { return IsOpen() ? m_backend->Mode() : LineMode::LINE_PLAIN; }

long SerialPort::ReadPort(uint8_t* buffer, size_t max) {
  if (!IsOpen()) return -1;
  if (buffer == nullptr || max == 0) return 0;
  const long n = m_backend->Read(buffer, std::min(max, READ_CHUNK));
  if (n < 0) m_gone = true;
  if (n > 0 && trace::Enabled()) trace::Chunk("RX", buffer, static_cast<size_t>(n));
  return n;
}

std::string SerialPort::LineLossCause() const { return IsOpen() ? m_backend->LossCause() : m_openFailure; }

size_t SerialPort::Available() const { return IsOpen() ? m_backend->Available() : 0; }

std::chrono::microseconds SerialPort::TimeOnLine(size_t bytes) const {
  return std::chrono::microseconds(static_cast<long long>(bytes) * kBitsPerByte * 1'000'000 / m_bitsPerSecond);
}

void SerialPort::WritePort(const uint8_t* bytes, size_t count) {
  if (!IsOpen() || bytes == nullptr) return;
  if (trace::Enabled()) trace::Chunk("TX", bytes, count);
  m_backend->Write(bytes, count);
}

void SerialPort::WriteBlock(const uint8_t* bytes, size_t count) { WritePort(bytes, count); }

void SerialPort::PurgeInput() {
  ++m_purges;
  if (IsOpen()) m_backend->PurgeInput();
}

void SerialPort::DrainStaleInput() {
  if (!IsOpen()) return;
  const auto ms = [](std::chrono::microseconds us) { return std::chrono::ceil<milliseconds>(us); };
  const milliseconds quiet = std::max(kStaleQuiet, ms(TimeOnLine(kStaleQuietBytes)));
  const auto limit = Clock::now() + std::clamp(ms(TimeOnLine(kStaleLimitBytes)), kStaleLimitMin, kStaleLimitMax);
  uint8_t chunk[READ_CHUNK];
  for (;;) {
    const auto now = Clock::now();
    if (now >= limit) break;
    const auto wait = std::min(quiet, std::chrono::duration_cast<milliseconds>(limit - now) + milliseconds(1));
    pollfd p{Fd(), POLLIN, 0};
    const int n = poll(&p, 1, static_cast<int>(wait.count()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || ReadPort(chunk, sizeof chunk) <= 0) break;
  }
  PurgeInput();
}

}  // namespace q417
