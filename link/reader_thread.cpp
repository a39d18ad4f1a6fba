#include "link/reader_thread.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "link/serial_port.h"

namespace q417 {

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
    if (!DrainPort(port, sink, hungUp)) break;
    if (!sink.StillActive()) break;
  }
  sink.OnReaderExit();
}

// False when the thread must leave: the exchange is over or the line is gone.
bool ReaderThread::DrainPort(SerialPort& port, ReaderSink& sink, bool hungUp) {
  uint8_t chunk[READ_CHUNK];
  for (;;) {
    const long got = port.ReadPort(chunk, sizeof chunk);
    if (got < 0 || (got == 0 && hungUp)) {
      sink.OnLineLost();
      return false;
    }
    if (got == 0) return true;
    if (!sink.OnChunk(chunk, static_cast<size_t>(got))) return false;
  }
}

}  // namespace q417
