#include "link/reader_thread.h"

#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <system_error>

#include "link/serial_port.h"

namespace q417 {
namespace {

// A rest shorter than this is waited for byte by byte: a sender that fell behind catches up in
// a burst, which a sleep for the rest's line time would oversleep.
constexpr std::chrono::microseconds kShortestGather{2000};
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
  // One epoll set for the life of the command: a wait costs no registration on both
  // descriptors each time, as poll() would, once or twice per block.
  const int waitSet = epoll_create1(EPOLL_CLOEXEC);
  epoll_event portEvent{}, wakeEvent{};
  portEvent.events = wakeEvent.events = EPOLLIN;
  wakeEvent.data.u32 = 1;
  if (waitSet < 0 || epoll_ctl(waitSet, EPOLL_CTL_ADD, port.Fd(), &portEvent) != 0 ||
      epoll_ctl(waitSet, EPOLL_CTL_ADD, m_wakeFd, &wakeEvent) != 0) {
    sink.OnLineLost();  // no input can be waited for
    m_running = false;
  }
  m_startSleep = StartSleep{};
  while (m_running) {
    epoll_event events[2];
    const int n = epoll_wait(waitSet, events, 2, -1);
    if (n < 0) {
      if (errno == EINTR) continue;
      sink.OnLineLost();  // the wait itself failed: no more input can be waited for
      break;
    }
    bool wake = false, hungUp = false;
    for (int i = 0; i < n; ++i) {
      if (events[i].data.u32 == 1) wake = true;
      else hungUp = events[i].events & (EPOLLHUP | EPOLLERR);
    }
    if (wake) break;
    if (DrainPort(port, sink, hungUp) == Drained::kLeave || !sink.StillActive()) break;
    if (!GatherRest(port, sink)) break;
  }
  if (waitSet >= 0) close(waitSet);
  sink.OnReaderExit();
}

// A line delivers its bytes one by one, and the kernel wakes a thread that waits on the tty
// for every one of them, whatever VMIN says (it only decides what poll reports). Once a packet
// or block has begun, the thread therefore sleeps on the wake-up descriptor alone for the line
// time of the rest and then takes it whole: a wake per packet, not per byte; the last few
// bytes are waited for as they come. On a line that delivers at its pace, a download block
// that is due is slept for from its start (our ACK and the block): one wake a block. Anything
// else the engine cannot size (a control byte) is waited for as it comes; a sleep is bounded,
// so a slow line's bytes still reach the engine and its watchdog piece by piece, and what
// stops half-way is handed on as it is.
bool ReaderThread::GatherRest(SerialPort& port, ReaderSink& sink) {
  if (!port.WakesPerByte()) return true;
  size_t wanted = sink.BytesWanted();
  m_startSleep.FirstBytes(wanted <= 1);
  for (;; wanted = sink.BytesWanted()) {
    size_t there = 0;
    if (wanted <= 1) {
      const size_t due = sink.BytesDue();
      if (due == 0 || !m_startSleep.SleepThroughStart()) return true;  // wait for it as it comes
      wanted = due + 1;                                                // our answer is on its way first
    } else {
      there = port.Available();
      if (there < wanted && port.TimeOnLine(wanted - there) < kShortestGather) return true;
      if (there < wanted) m_startSleep.RestSlept();
    }
    if (there < wanted && !SleepOnWake(std::min(port.TimeOnLine(wanted - there), kLongestGather))) return false;
    switch (DrainPort(port, sink, false)) {
      case Drained::kLeave:
        return false;
      case Drained::kNothing:
        return true;  // silent after all: wait for the next byte
      case Drained::kSome:
        break;
    }
    if (!sink.StillActive()) return false;
  }
}

bool ReaderThread::SleepOnWake(std::chrono::microseconds length) {
  timespec timeout{0, static_cast<long>(std::chrono::nanoseconds(length).count())};
  pollfd wake{m_wakeFd, POLLIN, 0};
  const int n = ppoll(&wake, 1, &timeout, nullptr);
  return n <= 0 && m_running;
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
    const uint64_t purges = port.Purges();
    if (!sink.OnChunk(chunk, static_cast<size_t>(got))) return Drained::kLeave;
    drained = Drained::kSome;
    // A short read took all there was, and a purge while the engine handled the chunk (a
    // whole block, answered) dropped whatever else had come: what comes later wakes the next
    // wait.
    if (static_cast<size_t>(got) < sizeof chunk || port.Purges() != purges) return drained;
  }
}

}  // namespace q417
