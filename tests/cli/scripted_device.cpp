/*
 * Plays the device's side of the link on a pseudo-terminal's master, from a single thread. Run
 * polls for input and passes it byte by byte to Take, whose state decides whether a byte belongs
 * to the negotiation answer, a request or the verdict on the last response. A complete, intact
 * request is acknowledged and counted, then goes to Answer, which gets the reply from the script.
 * State and buffers belong to that thread and need no lock; the stop flag and the request counters
 * are atomic because other threads use them.
 */
#include "scripted_device.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "link/packet.h"
#include "link/protocol.h"
#include "tests/packet_intact.h"

namespace vantrel::testing {
namespace {

// Counted from the last byte received or greeting sent, so a client in the middle of its answer is
// not interrupted.
constexpr int kGreetIntervalMs = 50;
// Also bounds how long a stop request can go unnoticed while the line is silent.
constexpr int kPollMs = 10;
constexpr char kGreeting[] = "SCRIPTED\r\n";

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

// The script is called on the device thread, so whatever it shares with the test needs its own
// synchronisation.
ScriptedDevice::ScriptedDevice(Script script) : m_script(std::move(script)) {}

// The thread has to end before the descriptors close, as it uses them to the last. It is not
// joinable if Start was never called or failed.
ScriptedDevice::~ScriptedDevice() {
  m_stop = true;
  if (m_thread.joinable()) m_thread.join();
  vsim::CloseDescriptor(m_pty.slave);
  vsim::CloseDescriptor(m_pty.master);
}

bool ScriptedDevice::Start(std::string* error) {
  if (!vsim::OpenPseudoTerminal(m_pty, error)) return false;
  m_thread = std::thread([this] { Run(); });
  return true;
}

void ScriptedDevice::Run() {
  int64_t lastActivityMs = NowMs();
  while (!m_stop) {
    pollfd line{m_pty.master, POLLIN, 0};
    if (::poll(&line, 1, kPollMs) > 0 && (line.revents & POLLIN)) {
      uint8_t chunk[512];
      const ssize_t n = ::read(m_pty.master, chunk, sizeof chunk);
      // A failed read gives -1 and the loop body does not run.
      for (ssize_t i = 0; i < n; ++i) Take(chunk[i]);
      if (n > 0) lastActivityMs = NowMs();
    }
    if (m_state == State::kUnlinked && NowMs() - lastActivityMs >= kGreetIntervalMs) {
      // The slave stays open here, so the last client's TIOCEXCL would outlive it and lock
      // out the next one that is not root; a real port drops it at the last close.
      ::ioctl(m_pty.slave, TIOCNXCL);
      Write(std::vector<uint8_t>(kGreeting, kGreeting + std::strlen(kGreeting)));
      lastActivityMs = NowMs();
    }
  }
}

// Handles one byte in the current state; what is neither negotiation nor a verdict falls through
// to the request parser.
void ScriptedDevice::Take(uint8_t byte) {
  switch (m_state) {
    case State::kUnlinked: {
      m_answerWindow.push_back(byte);
      // A window over the latest bytes, so the answer is found even when other bytes came before
      // it.
      if (m_answerWindow.size() > q417::kNegoAnswerSize) m_answerWindow.erase(m_answerWindow.begin());
      const auto answer = q417::NegoAnswer();
      // The form with both ends compares lengths too, so a window not yet full cannot match.
      if (std::equal(answer.begin(), answer.end(), m_answerWindow.begin(), m_answerWindow.end())) {
        m_answerWindow.clear();
        Write({q417::ACK});
        m_state = State::kIdle;
      }
      return;
    }
    case State::kAwaitingVerdict:
      m_state = State::kIdle;
      // Each NAK brings the same response again, without a limit on repeats.
      if (byte == q417::NAK) {
        Write(m_lastResponse);
        m_state = State::kAwaitingVerdict;
      }
      if (byte == q417::ACK || byte == q417::NAK || byte == q417::CAN) return;
      break;  // no verdict: the byte starts the next request
    case State::kIdle:
      break;
  }
  TakeRequestByte(byte);
}

void ScriptedDevice::TakeRequestByte(uint8_t byte) {
  // A request cannot begin with a byte above the highest op, so such bytes are dropped until one
  // fits.
  if (m_packet.empty() && byte > q417::OP_CHKDSK) return;
  m_packet.push_back(byte);
  if (m_packet.size() < q417::kPacketHeaderSize) return;
  const size_t length = q417::ReadU16(&m_packet[2]);
  if (length < q417::kPacketHeaderSize || length > q417::kMaxResponseLength) {
    m_packet.clear();
    return;
  }
  // The length counts header and payload but not the checksum byte: with a 4-byte header and 2
  // bytes of payload it is 6, and the packet is complete at 7.
  if (m_packet.size() < length + 1) return;
  const bool intact = q417::testing::PacketIntact(m_packet.data(), m_packet.size());
  ScriptedRequest request{m_packet[0], m_packet[1],
                          std::vector<uint8_t>(m_packet.begin() + q417::kPacketHeaderSize, m_packet.begin() + length)};
  m_packet.clear();
  // A damaged request is neither counted nor shown to the script; the NAK asks the client to send
  // it again.
  if (!intact) {
    Write({q417::NAK});
    return;
  }
  Write({q417::ACK});
  ++m_requests[request.op];
  Answer(request);
}

void ScriptedDevice::Answer(const ScriptedRequest& request) {
  // No verdict is awaited after this reply, so the greeting starts again once the line has been
  // quiet.
  if (request.op == q417::OP_END) {
    Write(Response(q417::OP_END, 0, 0));
    m_state = State::kUnlinked;
    return;
  }
  m_lastResponse = m_script(request);
  // Without a response the state stays idle, and the next byte begins a new request.
  if (m_lastResponse.empty()) return;
  Write(m_lastResponse);
  m_state = State::kAwaitingVerdict;
}

// Continues after partial writes and waits while the terminal's buffer is full. It gives up on a
// stop or any other error, so the destructor's join cannot hang here.
void ScriptedDevice::Write(const std::vector<uint8_t>& bytes) {
  size_t done = 0;
  while (done < bytes.size() && !m_stop) {
    const ssize_t n = ::write(m_pty.master, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
      return;
    } else {
      pollfd line{m_pty.master, POLLOUT, 0};
      ::poll(&line, 1, kPollMs);
    }
  }
}

std::vector<uint8_t> Response(uint8_t op, uint8_t sub, uint16_t status, const std::vector<uint8_t>& body) {
  std::vector<uint8_t> payload(2 + body.size());
  q417::WriteU16(payload.data(), status);
  std::copy(body.begin(), body.end(), payload.begin() + 2);
  return q417::FramePacket(op, sub, payload.data(), payload.size());
}

// The claimed count is written as given and may differ from the entries that follow. In the body,
// free bytes are at offset 2, the count at 6 and the entries from 8; the first two bytes stay
// zero.
std::vector<uint8_t> DirectoryPage(uint16_t claimed, const std::vector<q417::DirEntry>& entries, uint32_t freeBytes) {
  std::vector<uint8_t> body(8 + entries.size() * q417::kDirEntrySize);
  q417::WriteU32(&body[2], freeBytes);
  q417::WriteU16(&body[6], claimed);
  for (size_t i = 0; i < entries.size(); ++i) entries[i].Serialize(&body[8 + i * q417::kDirEntrySize]);
  return Response(q417::OP_DIR, 1, 0, body);
}

q417::DirEntry Entry(std::string_view name, uint8_t attributes, uint32_t size, uint16_t date, uint16_t time) {
  q417::DirEntry entry;
  entry.time = time;
  entry.date = date;
  entry.entryValue = size;
  entry.attributes = attributes;
  // A longer name is cut, so the last byte of the field is never written.
  std::memcpy(entry.name, name.data(), std::min<size_t>(name.size(), q417::kDirEntryNameSize - 1));
  return entry;
}

}  // namespace vantrel::testing
