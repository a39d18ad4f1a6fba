#include "emulator/device_server.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <system_error>
#include <utility>

#include "emulator/slave_link.h"

namespace vsim {

DeviceServer::DeviceServer(ServerOptions options)
    : m_options(std::move(options)),
      m_device(m_options.device),
      m_pacer(m_options.paceBaud),
      m_inPacer(m_options.paceBaud) {
  m_device.SetFaults(m_options.faults);
  m_device.SetLinePace(m_options.paceBaud);
}

DeviceServer::~DeviceServer() { Stop(); }

bool DeviceServer::Start() {
  if (m_thread.joinable()) return true;
  m_error.clear();
  if (!m_device.SetupError().empty()) {
    m_error = m_device.SetupError();
    return false;
  }
  if (m_options.ttyPath.empty()) {
    if (!OpenPseudoTerminal(m_pty, &m_error)) return false;
    m_fd = std::exchange(m_pty.master, -1);
    m_slavePath = m_pty.slavePath;
    // Without the watch (no inotify left) the device still serves; only a PC program killed
    // while it held the port then keeps other users out until the device restarts.
    m_exclusive.Start(m_pty.slave, m_slavePath, nullptr);
  } else {
    m_fd = OpenTerminal(m_options.ttyPath, &m_error);
    if (m_fd < 0) return false;
    m_slavePath = m_options.ttyPath;
  }
  if (m_wakeFd < 0) m_wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  bool ok = m_wakeFd >= 0;
  if (!ok) m_error = std::string("eventfd: ") + std::strerror(errno);
  if (ok && !m_options.linkPath.empty()) {
    ok = PublishLink(m_slavePath, m_options.linkPath, &m_error);
    m_linkPublished = ok;
  }
  if (ok) {
    m_epoch = std::chrono::steady_clock::now();
    m_stopRequested = false;
    try {
      m_thread = std::thread(&DeviceServer::Run, this);
    } catch (const std::system_error& e) {
      m_error = std::string("thread: ") + e.what();
      ok = false;
    }
  }
  if (!ok) Stop();
  return ok;
}

void DeviceServer::Stop() {
  EndThread();
  m_exclusive.Stop();
  CloseDescriptor(m_fd);
  CloseDescriptor(m_pty.slave);
  CloseDescriptor(m_wakeFd);
  if (m_linkPublished) WithdrawLink(m_slavePath, m_options.linkPath);
  m_linkPublished = false;
}

void DeviceServer::Hangup() {
  EndThread();
  m_exclusive.Stop();
  // Our own slave descriptor goes too: with it open the PC's end would not see the hang-up.
  CloseDescriptor(m_fd);
  CloseDescriptor(m_pty.slave);
}

void DeviceServer::EndThread() {
  if (!m_thread.joinable()) return;
  m_stopRequested = true;
  Wake();
  m_thread.join();
  m_pending.clear();
  m_blockedSinceUs = -1;
}

void DeviceServer::SetFaults(const Faults& faults) {
  WithDevice([&faults](Device& device) { device.SetFaults(faults); });
}

Faults DeviceServer::GetFaults() {
  std::lock_guard lock(m_mutex);
  return m_device.GetFaults();
}

void DeviceServer::UpdateFaults(const std::function<void(Faults&)>& change) {
  WithDevice([&change](Device& device) {
    Faults faults = device.GetFaults();
    change(faults);
    device.SetFaults(faults);
  });
}

DeviceCounters DeviceServer::Counters() {
  std::lock_guard lock(m_mutex);
  return m_device.Counters();
}

std::vector<uint8_t> DeviceServer::ReceivedLog() {
  std::lock_guard lock(m_mutex);
  return m_device.Counters().received;
}

void DeviceServer::WithDevice(const std::function<void(Device&)>& change) {
  {
    std::lock_guard lock(m_mutex);
    change(m_device);
  }
  // The change may bring the next event forward.
  Wake();
}

void DeviceServer::PowerCycle() {
  WithDevice([this](Device& device) { device.PowerCycle(NowUs() / 1000); });
}

void DeviceServer::Wake() {
  if (m_wakeFd < 0) return;
  const uint64_t one = 1;
  // A full counter already means "wake up"; nothing is lost when this write fails.
  [[maybe_unused]] ssize_t n = write(m_wakeFd, &one, sizeof one);
}

int64_t DeviceServer::NowUs() const {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - m_epoch).count();
}

void DeviceServer::Run() {
  while (!m_stopRequested) {
    const int64_t nowUs = NowUs();
    std::optional<int64_t> nextMs;
    {
      std::lock_guard lock(m_mutex);
      m_device.Tick(nowUs / 1000);
      for (OutputChunk& chunk : m_device.TakeDue(nowUs / 1000)) {
        m_pending.insert(m_pending.end(), chunk.bytes.begin(), chunk.bytes.end());
      }
      nextMs = m_device.NextEventMs();
    }

    std::optional<int64_t> deadlineUs;
    auto until = [&deadlineUs](int64_t t) { deadlineUs = deadlineUs ? std::min(*deadlineUs, t) : t; };
    if (nextMs) until(*nextMs * 1000);
    if (const auto check = m_exclusive.NextCheckUs()) until(*check);
    bool waitWritable = false;
    if (!m_pending.empty()) {
      waitWritable = !WritePending(nowUs);
      if (waitWritable) {
        until(m_blockedSinceUs + kStuckOutputUs);
      } else if (!m_pending.empty()) {
        until(m_pacer.NextSlotUs(nowUs));
      }
    }
    const bool lineUp = nowUs >= m_lineResumeUs;
    if (!lineUp) until(m_lineResumeUs);
    const bool mayRead = !m_inPacer.Paced() || m_inPacer.Allowance(nowUs) > 0;
    if (!mayRead) until(m_inPacer.NextSlotUs(nowUs));

    const short events = static_cast<short>((mayRead ? POLLIN : 0) | (waitWritable ? POLLOUT : 0));
    pollfd fds[3] = {{m_wakeFd, POLLIN, 0}, {lineUp ? m_fd : -1, events, 0}, {m_exclusive.Fd(), POLLIN, 0}};
    timespec timeout{};
    if (deadlineUs) {
      const int64_t waitUs = std::max<int64_t>(0, *deadlineUs - nowUs);
      timeout.tv_sec = waitUs / 1'000'000;
      timeout.tv_nsec = (waitUs % 1'000'000) * 1000;
    }
    const int ready = ppoll(fds, 3, deadlineUs ? &timeout : nullptr, nullptr);
    if (ready < 0) {
      // EINTR is harmless; anything else cannot be waited out, so at least do not spin on it.
      if (errno != EINTR) m_lineResumeUs = NowUs() + kHangupPauseUs;
      continue;
    }
    if (fds[0].revents & POLLIN) {
      uint64_t count = 0;
      [[maybe_unused]] ssize_t n = read(m_wakeFd, &count, sizeof count);
    }
    if (fds[2].revents & POLLIN) m_exclusive.OnClosed(NowUs());
    m_exclusive.OnTime(NowUs());
    if (fds[1].revents & POLLIN) {
      ReadLine();
    } else if (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) {
      // Only a served tty can hang up (we hold the pty's slave ourselves): wait for its return.
      m_lineResumeUs = NowUs() + kHangupPauseUs;
    }
  }
}

void DeviceServer::ReadLine() {
  uint8_t buffer[4096];
  for (;;) {
    const int64_t nowUs = NowUs();
    const size_t room = m_inPacer.Paced() ? std::min(sizeof buffer, m_inPacer.Allowance(nowUs)) : sizeof buffer;
    if (room == 0) return;
    const ssize_t n = read(m_fd, buffer, room);
    if (n > 0) {
      if (m_inPacer.Paced()) m_inPacer.Sent(static_cast<size_t>(n), nowUs);
      if (m_options.trace) m_options.trace(TraceDirection::kFromPc, buffer, static_cast<size_t>(n));
      std::lock_guard lock(m_mutex);
      m_device.Receive(buffer, static_cast<size_t>(n), nowUs / 1000);
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
    // End of file or EIO: the other end of a served tty has gone.
    m_lineResumeUs = NowUs() + kHangupPauseUs;
    return;
  }
}

bool DeviceServer::WritePending(int64_t nowUs) {
  const size_t allowed = std::min(m_pending.size(), m_pacer.Allowance(nowUs));
  if (allowed == 0) return true;
  const ssize_t n = write(m_fd, m_pending.data(), allowed);
  if (n > 0) {
    if (m_options.trace) m_options.trace(TraceDirection::kToPc, m_pending.data(), static_cast<size_t>(n));
    m_pacer.Sent(static_cast<size_t>(n), nowUs);
    m_pending.erase(m_pending.begin(), m_pending.begin() + n);
    m_blockedSinceUs = -1;
    return true;
  }
  if (n < 0 && errno == EINTR) return true;
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
    if (m_blockedSinceUs < 0) m_blockedSinceUs = nowUs;
    if (nowUs - m_blockedSinceUs < kStuckOutputUs) return false;
  }
  // Nobody has read for a while, or the line is gone: the output is lost, as on a cable
  // with nobody at the other end.
  m_pending.clear();
  m_blockedSinceUs = -1;
  return true;
}

}  // namespace vsim
