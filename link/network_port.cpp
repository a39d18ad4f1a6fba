// The serial driver on a port of another machine, as ser2net serves it: socket:// carries the
// bytes and nothing else (like a pseudo-terminal, a plain line); rfc2217:// speaks telnet with
// the COM-PORT-OPTION, which sets the speed and 8N1 and sets and reads the modem lines, so the
// line probe and the adapter's speed pulses run as well as the network's delays allow.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>

#include "common/network_address.h"
#include "link/delay.h"
#include "link/link_causes.h"
#include "link/port_backend.h"
#include "link/protocol_trace.h"
#include "link/telnet_codec.h"

namespace q417 {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using telnet::Bytes;

// A write the network does not take within this time is dropped; the protocol resends.
constexpr milliseconds kWriteLimit{2000};
// The telnet negotiation and the confirmation of the line settings.
constexpr milliseconds kNegotiationLimit{2000};
// The server's answer to a question about the modem lines.
constexpr milliseconds kModemAnswerLimit{300};
// The wait for the server to take our last bytes before the connection closes.
constexpr milliseconds kCloseLimit{300};
constexpr size_t kWireChunk = 1024;

class NetworkPort;

class NetworkModemLines final : public ModemLines {
 public:
  NetworkModemLines(NetworkPort& net, LinkPort& port) : m_net(net), m_port(port) {}
  ModemStatus Read() override;
  void SetRts(bool on) override;
  void SetDtr(bool on) override;
  void Delay(int ms) override { DelayMs(ms); }
  void SendByte(uint8_t byte) override { m_port.WritePortByte(byte); }
  bool SetSpeed(uint32_t bitsPerSecond) override;
  void RaisePriority(bool) override {}  // the network's delays dwarf the scheduler's

 private:
  NetworkPort& m_net;
  LinkPort& m_port;
};

class NetworkPort final : public PortBackend {
 public:
  NetworkPort(int fd, const NetworkAddress& address, uint32_t bitsPerSecond)
      : m_fd(fd), m_address(address), m_telnet(address.kind == NetworkKind::kRfc2217), m_bitsPerSecond(bitsPerSecond) {}
  ~NetworkPort() override { Close(); }
  NetworkPort(const NetworkPort&) = delete;
  NetworkPort& operator=(const NetworkPort&) = delete;

  // Telnet options and the line settings; false with the cause when the server will not.
  bool Negotiate(std::string* cause);

  void SetUp(LinkPort& port) override;
  int Fd() const override { return m_fd; }
  LineMode Mode() const override { return m_mode; }
  long Read(uint8_t* buffer, size_t max) override;
  std::string LossCause() const override {
    std::lock_guard<std::mutex> guard(m_readLock);
    return ConnectionLostCause(m_address.Text(), m_lostError);
  }
  size_t Available() const override;
  void Write(const uint8_t* bytes, size_t count) override;
  void PurgeInput() override;
  // A segment wakes the reader once; gathering the rest by sleeping would only add the line
  // time on top of the network's, and the kernel's own gathering (SO_RCVLOWAT) meets the
  // server's Nagle: the rest of a block waits for an ACK that our delayed ACK holds back.
  bool WakesPerByte() const override { return false; }
  void Close() override;

  // For the modem lines, while no reader thread runs.
  void SendComPort(uint8_t command, const Bytes& value) { SendRaw(telnet::ComPortCommand(command, value)); }
  // Receives until `done` or the deadline; false when the deadline passed or the line went.
  bool Pump(milliseconds limit, const std::function<bool()>& done);
  int ModemAnswers() const { return m_modemAnswers; }
  uint8_t ModemState() const { return m_modemState; }

 private:
  void SendRaw(const Bytes& wire);
  // Asks the server what RTS is: true when it tells.
  bool HasModemLines();
  // One recv, decoded; false when the connection is gone. Runs under m_readLock.
  bool Receive();
  void Handle(const telnet::Event& event);

  int m_fd = -1;
  NetworkAddress m_address;
  bool m_telnet = false;
  uint32_t m_bitsPerSecond = 9600;
  LineMode m_mode = LineMode::LINE_PLAIN;
  // The reader thread reads while the controller's thread purges and writes.
  mutable std::mutex m_readLock;
  std::mutex m_writeLock;
  telnet::Decoder m_decoder;
  telnet::Negotiation m_negotiation;
  Bytes m_data;  // decoded and not yet read
  std::atomic<bool> m_gone{false};
  // Under m_readLock: what recv said when the connection went; 0: the server closed it.
  int m_lostError = 0;
  // What the server's COM-PORT messages said.
  uint8_t m_modemState = 0;
  int m_modemAnswers = 0;
  int m_controlAnswers = 0;
  uint8_t m_lastControl = 0;  // the value of the last answer to a SET-CONTROL
  bool m_baudConfirmed = false;
};

ModemStatus StatusFromModemState(uint8_t state) {
  ModemStatus s;
  s.cts = (state & telnet::kModemCts) != 0;
  s.dsr = (state & telnet::kModemDsr) != 0;
  s.ring = (state & telnet::kModemRing) != 0;
  s.rlsd = (state & telnet::kModemDcd) != 0;
  return s;
}

Bytes BaudValue(uint32_t bitsPerSecond) {
  return {static_cast<uint8_t>(bitsPerSecond >> 24), static_cast<uint8_t>(bitsPerSecond >> 16),
          static_cast<uint8_t>(bitsPerSecond >> 8), static_cast<uint8_t>(bitsPerSecond)};
}

ModemStatus NetworkModemLines::Read() {
  const int before = m_net.ModemAnswers();
  m_net.SendComPort(telnet::kNotifyModemState, {});
  m_net.Pump(kModemAnswerLimit, [&] { return m_net.ModemAnswers() != before; });
  return StatusFromModemState(m_net.ModemState());
}

void NetworkModemLines::SetRts(bool on) {
  m_net.SendComPort(telnet::kSetControl, {on ? telnet::kRtsOn : telnet::kRtsOff});
}

void NetworkModemLines::SetDtr(bool on) {
  m_net.SendComPort(telnet::kSetControl, {on ? telnet::kDtrOn : telnet::kDtrOff});
}

bool NetworkModemLines::SetSpeed(uint32_t bitsPerSecond) {
  m_net.SendComPort(telnet::kSetBaudRate, BaudValue(bitsPerSecond));
  return true;
}

bool NetworkPort::Negotiate(std::string* cause) {
  SendRaw(m_negotiation.Opening());
  using ComPort = telnet::Negotiation::ComPort;
  Pump(kNegotiationLimit, [this] { return m_negotiation.ComPortState() != ComPort::kPending; });
  const auto fail = [&](const std::string& why) {
    if (cause) *cause = m_gone ? m_address.Text() + " closed the connection (in use by another client?)" : why;
    return false;
  };
  if (m_negotiation.ComPortState() == ComPort::kRefused)
    return fail(m_address.Text() +
                " refused RFC 2217 (COM-PORT-OPTION): serve it with telnet(rfc2217), or use socket://");
  if (m_negotiation.ComPortState() != ComPort::kAccepted)
    return fail(m_address.Text() + " did not answer the telnet negotiation");
  SendComPort(telnet::kSetBaudRate, BaudValue(m_bitsPerSecond));
  SendComPort(telnet::kSetDataSize, {8});
  SendComPort(telnet::kSetParity, {telnet::kParityNone});
  SendComPort(telnet::kSetStopSize, {telnet::kOneStopBit});
  SendComPort(telnet::kSetControl, {telnet::kNoFlowControl});
  if (!Pump(kNegotiationLimit, [this] { return m_baudConfirmed; }))
    return fail(m_address.Text() + " did not confirm the line settings");
  return true;
}

bool NetworkPort::HasModemLines() {
  // A server whose port has none (a pseudo-terminal behind it) cannot say what RTS is: it does
  // not answer, or echoes the question.
  const int before = m_controlAnswers;
  SendComPort(telnet::kSetControl, {telnet::kAskRts});
  return Pump(kModemAnswerLimit, [&] { return m_controlAnswers != before; }) &&
         (m_lastControl == telnet::kRtsOn || m_lastControl == telnet::kRtsOff);
}

void NetworkPort::SetUp(LinkPort& port) {
  // Without modem lines to reach the line is plain, as locally.
  if (!m_telnet || !HasModemLines()) {
    trace::Line("LINES none");
  } else {
    NetworkModemLines lines(*this, port);
    const ModemStatus status = lines.Read();
    if (trace::Enabled()) TraceLineStatus(status);
    m_mode = ChooseLineMode(ProbeLines(lines, status), status);
    if (m_mode == LineMode::LINE_ADAPTER) {
      SelectAdapterSpeed(lines, m_bitsPerSecond);
      lines.SetSpeed(m_bitsPerSecond);
    }
    SendComPort(telnet::kSetControl,
                {m_mode == LineMode::LINE_HANDSHAKE ? telnet::kHardwareFlowControl : telnet::kNoFlowControl});
    SetDataLines(lines, m_mode, m_bitsPerSecond);
  }
  // What the device sent before we came is stale, as on a local port.
  std::lock_guard<std::mutex> guard(m_readLock);
  m_data.clear();
}

bool NetworkPort::Pump(milliseconds limit, const std::function<bool()>& done) {
  const auto deadline = Clock::now() + limit;
  for (;;) {
    {
      std::lock_guard<std::mutex> guard(m_readLock);
      if (done()) return true;
      if (m_gone) return false;
    }
    const auto left = std::chrono::ceil<milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{m_fd, POLLIN, 0};
    const int n = poll(&p, 1, static_cast<int>(left));
    if (n < 0 && errno != EINTR) return false;
    if (n > 0) {
      std::lock_guard<std::mutex> guard(m_readLock);
      Receive();
    }
  }
}

bool NetworkPort::Receive() {
  if (m_gone) return false;
  uint8_t wire[kWireChunk];
  const ssize_t n = recv(m_fd, wire, sizeof wire, MSG_DONTWAIT);
  if (n < 0) {
    if (errno == EAGAIN || errno == EINTR) return true;
    m_lostError = errno;
    m_gone = true;  // reset, timed out: the connection is as gone as a hung-up line
    return false;
  }
  if (n == 0) {
    m_gone = true;
    return false;
  }
  // The server's Nagle holds the second half of a block until our ACK of the first, which
  // delayed ACKs hold for 40 ms: acknowledge at once (the kernel forgets this after a while).
  const int on = 1;
  setsockopt(m_fd, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
  if (!m_telnet) {
    m_data.insert(m_data.end(), wire, wire + n);
    return true;
  }
  std::vector<telnet::Event> events;
  m_decoder.Feed(wire, static_cast<size_t>(n), m_data, events);
  for (const telnet::Event& e : events) Handle(e);
  return true;
}

void NetworkPort::Handle(const telnet::Event& event) {
  if (event.kind == telnet::Event::Kind::kOption) {
    const Bytes reply = m_negotiation.OnOption(event.verb, event.option);
    if (!reply.empty()) SendRaw(reply);
    return;
  }
  if (event.option != telnet::kComPort || event.value.empty()) return;
  switch (event.value[0]) {
    case telnet::kServerOffset + telnet::kNotifyModemState:
      if (event.value.size() >= 2) m_modemState = event.value[1];
      ++m_modemAnswers;
      break;
    case telnet::kServerOffset + telnet::kSetBaudRate:
      m_baudConfirmed = true;
      break;
    case telnet::kServerOffset + telnet::kSetControl:
      m_lastControl = event.value.size() >= 2 ? event.value[1] : 0;
      ++m_controlAnswers;
      break;
    default:
      break;
  }
}

long NetworkPort::Read(uint8_t* buffer, size_t max) {
  std::lock_guard<std::mutex> guard(m_readLock);
  if (m_data.empty()) Receive();
  if (m_data.empty()) return m_gone ? -1 : 0;
  const size_t n = std::min(max, m_data.size());
  std::copy(m_data.begin(), m_data.begin() + static_cast<long>(n), buffer);
  m_data.erase(m_data.begin(), m_data.begin() + static_cast<long>(n));
  return static_cast<long>(n);
}

size_t NetworkPort::Available() const {
  std::lock_guard<std::mutex> guard(m_readLock);
  int wire = 0;
  if (ioctl(m_fd, FIONREAD, &wire) != 0 || wire < 0) wire = 0;
  return m_data.size() + static_cast<size_t>(wire);
}

void NetworkPort::Write(const uint8_t* bytes, size_t count) {
  if (!m_telnet) {
    SendRaw(Bytes(bytes, bytes + count));
    return;
  }
  Bytes wire;
  telnet::AppendEscaped(bytes, count, wire);
  SendRaw(wire);
}

void NetworkPort::SendRaw(const Bytes& wire) {
  std::lock_guard<std::mutex> guard(m_writeLock);
  const auto deadline = Clock::now() + kWriteLimit;
  size_t done = 0;
  while (done < wire.size() && !m_gone) {
    const ssize_t n = send(m_fd, wire.data() + done, wire.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return;  // the reader sees the connection end
    const auto left = std::chrono::ceil<milliseconds>(deadline - Clock::now()).count();
    pollfd p{m_fd, POLLOUT, 0};
    if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) return;
  }
}

void NetworkPort::PurgeInput() {
  std::lock_guard<std::mutex> guard(m_readLock);
  // Decoded, not dropped raw: half a telnet command left behind would garble what follows.
  for (int i = 0; i < 64; ++i) {
    int wire = 0;
    if (ioctl(m_fd, FIONREAD, &wire) != 0 || wire <= 0 || !Receive()) break;
  }
  m_data.clear();
}

void NetworkPort::Close() {
  if (m_fd < 0) return;
  if (m_telnet && m_mode != LineMode::LINE_PLAIN) {
    SendComPort(telnet::kSetControl, {telnet::kDtrOff});
    SendComPort(telnet::kSetControl, {telnet::kRtsOff});
  }
  // Unread input would make close() reset the connection, and a reset may throw away our last
  // ACK or CAN before the server has passed it on: read it away, say we are done, and give
  // the server a moment to close its side.
  shutdown(m_fd, SHUT_WR);
  const auto deadline = Clock::now() + kCloseLimit;
  uint8_t sink[kWireChunk];
  for (;;) {
    const auto left = std::chrono::ceil<milliseconds>(deadline - Clock::now()).count();
    pollfd p{m_fd, POLLIN, 0};
    if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) break;
    if (recv(m_fd, sink, sizeof sink, MSG_DONTWAIT) <= 0) break;
  }
  ::close(m_fd);
  m_fd = -1;
  if (trace::Enabled()) trace::Line("CLOSE %s", m_address.Text().c_str());
}

}  // namespace

std::unique_ptr<PortBackend> OpenNetworkPort(const NetworkAddress& address, uint32_t bitsPerSecond,
                                             std::string* cause) {
  const int fd = ConnectNetworkPort(address, kNetworkConnectLimit, cause);
  if (fd < 0) return nullptr;
  auto port = std::make_unique<NetworkPort>(fd, address, bitsPerSecond);
  if (address.kind == NetworkKind::kRfc2217 && !port->Negotiate(cause)) return nullptr;
  if (trace::Enabled()) {
    trace::Line("OPEN %s://%s %u bit/s", address.kind == NetworkKind::kRfc2217 ? "rfc2217" : "socket",
                address.Text().c_str(), static_cast<unsigned>(bitsPerSecond));
  }
  return port;
}

}  // namespace q417
