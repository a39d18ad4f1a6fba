#include "link/reader_thread.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <system_error>

#include "link/serial_port.h"

namespace q417 {
namespace {

// A sleep for the rest ends after this at the latest, so a slow line's bytes reach the engine
// well within a watchdog tick.
constexpr std::chrono::microseconds kLongestGather{100'000};

}  // namespace

bool ReaderThread::Start(SerialPort& port, ReaderSink& sink) {
  StopAndJoin();
  m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (m_wakeFd < 0) return false;
  m_running = true;
  try {
    m_thread = std::thread([this, &port, &sink] { Loop(port, sink); });
  } catch (const std::system_error&) {
    m_running = false;
    close(m_wakeFd);
    m_wakeFd = -1;
    return false;
  }
  return true;
}

void ReaderThread::StopAndJoin() {
  if (m_thread.joinable()) {
    m_running = false;
    const uint64_t one = 1;
    // An eventfd write never blocks here; the reader only needs to see it readable.
    [[maybe_unused]] ssize_t w = write(m_wakeFd, &one, sizeof one);
    m_thread.join();
  }
  if (m_wakeFd >= 0) {
    close(m_wakeFd);
    m_wakeFd = -1;
  }
}

void ReaderThread::Loop(SerialPort& port, ReaderSink& sink) {
  while (m_running) {
    pollfd fds[2] = {{port.Fd(), POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
    const int n = poll(fds, 2, -1);
    if (n < 0) {
      if (errno == EINTR) continue;
      sink.OnLineLost();  // poll itself failed: no more input can be waited for
      break;
    }
    if (fds[1].revents) break;
    const bool hungUp = fds[0].revents & (POLLHUP | POLLERR | POLLNVAL);
    if (DrainPort(port, sink, hungUp) == Drained::kLeave || !sink.StillActive()) break;
    if (!GatherRest(port, sink)) break;
  }
  sink.OnReaderExit();
}

// A line delivers its bytes one by one, and the kernel wakes a thread that waits on the tty
// for every one of them, whatever VMIN says (it only decides what poll reports). Once a packet
// or block has begun, the thread therefore sleeps on the wake-up descriptor alone for the line
// time of the rest and then takes it whole: a wake per packet, not per byte, down to its last
// few bytes (a sleep for them costs one wake, a wait for each as many as there are). Anything
// the engine cannot size (a control byte) is waited for as it comes, so a short reply is never
// held back; a sleep is bounded, so a slow line's bytes still reach the engine
// and its watchdog piece by piece, and what stops half-way is handed on as it is.
bool ReaderThread::GatherRest(SerialPort& port, ReaderSink& sink) {
  if (!port.WakesPerByte()) return true;
  for (;;) {
    const size_t wanted = sink.BytesWanted();
    if (wanted <= 1) return true;  // a control byte, or nothing has begun: wait for it as it comes
    const size_t there = port.Available();
    if (there < wanted) {
      const auto rest = port.TimeOnLine(wanted - there);
      const auto sleep = std::min(rest, kLongestGather);
      timespec timeout{0, static_cast<long>(std::chrono::nanoseconds(sleep).count())};
      pollfd wake{m_wakeFd, POLLIN, 0};
      const int n = ppoll(&wake, 1, &timeout, nullptr);
      if (n > 0 || !m_running) return false;
      if (n < 0 && errno != EINTR) return true;
    }
    switch (DrainPort(port, sink, false)) {
      case Drained::kLeave: return false;
      case Drained::kNothing: return true;  // silent after all: wait for the next byte
      case Drained::kSome: break;
    }
    if (!sink.StillActive()) return false;
  }
}

ReaderThread::Drained ReaderThread::DrainPort(SerialPort& port, ReaderSink& sink, bool hungUp) {
  uint8_t chunk[READ_CHUNK];
  Drained drained = Drained::kNothing;
  for (;;) {
    const long got = port.ReadPort(chunk, sizeof chunk);
    if (got < 0 || (got == 0 && hungUp)) {
      sink.OnLineLost();
      return Drained::kLeave;
    }
    if (got == 0) return drained;
    if (!sink.OnChunk(chunk, static_cast<size_t>(got))) return Drained::kLeave;
    drained = Drained::kSome;
    // A short read took all there was; what comes later wakes the next poll.
    if (static_cast<size_t>(got) < sizeof chunk) return drained;
  }
}

}  // namespace q417
