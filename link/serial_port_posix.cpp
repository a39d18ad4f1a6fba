// The serial driver on a POSIX terminal: termios for the line, modem-control ioctls for the
// handshake lines, TIOCEXCL and flock for exclusive use.
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "link/delay.h"
#include "link/link_causes.h"
#include "link/protocol_trace.h"
#include "link/port_backend.h"
#include "link/serial_port.h"

namespace q417 {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A write the line does not take within this time is dropped; the protocol resends.
constexpr milliseconds kWriteLimit{2000};
// A wait for output to leave takes at most this, plus the line time of what is queued.
constexpr milliseconds kDrainBase{300};
// What a UART may still hold in its transmit FIFO once the driver's queue reads empty.
constexpr long kUartFifoBytes = 16;
// A real tty forgets its exclusive flag at the last close, but a pseudo-terminal keeps the flag
// of a holder that was killed until its master end clears it, a moment after the close (the
// emulator does). Refusals are retried this long, so a port that is really held is reported
// only this much later.
constexpr milliseconds kExclusiveRetryLimit{500};
constexpr milliseconds kExclusiveRetryStep{5};

static_assert(EWOULDBLOCK == EAGAIN);

enum class IoError {
  kWouldBlock,   // nothing to read yet, or the output queue is full
  kInterrupted,  // a signal came in; try again
  kGone,         // the device or the other end of the line has gone away
  kFailed,       // anything else; counts as a lost read or write
};

// The one place where errno becomes our outcome.
IoError ClassifyErrno(int err) {
  switch (err) {
    case EAGAIN:  // also EWOULDBLOCK, which flock reports
      return IoError::kWouldBlock;
    case EINTR:
      return IoError::kInterrupted;
    case EIO:
    case ENXIO:
    case ENODEV:
    case EBADF:
    case EPIPE:
      return IoError::kGone;
    default:
      return IoError::kFailed;
  }
}

speed_t SpeedConstant(uint32_t bitsPerSecond) {
  switch (bitsPerSecond) {
    case 300:
      return B300;
    case 600:
      return B600;
    case 1200:
      return B1200;
    case 2400:
      return B2400;
    case 4800:
      return B4800;
    case 19200:
      return B19200;
    case 38400:
      return B38400;
    case 57600:
      return B57600;
    case 115200:
      return B115200;
    default:
      return B9600;
  }
}

uint32_t SpeedBitsPerSecond(speed_t speed) {
  switch (speed) {
    case B300:
      return 300;
    case B600:
      return 600;
    case B1200:
      return 1200;
    case B2400:
      return 2400;
    case B4800:
      return 4800;
    case B19200:
      return 19200;
    case B38400:
      return 38400;
    case B57600:
      return 57600;
    case B115200:
      return 115200;
    default:
      return 9600;
  }
}

milliseconds LineTime(long bytes, uint32_t bitsPerSecond) {
  const long long bits = static_cast<long long>(bytes) * kBitsPerByte;
  return milliseconds((bits * 1000 + bitsPerSecond - 1) / bitsPerSecond);
}

void MakeRaw(termios& t, uint32_t bitsPerSecond) {
  cfmakeraw(&t);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB);
  t.c_cflag |= CS8 | CLOCAL | CREAD;
  // cfmakeraw leaves IXOFF and IXANY; 0x11 and 0x13 are data here.
  t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  // Reads take only what has arrived and never wait.
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  cfsetispeed(&t, SpeedConstant(bitsPerSecond));
  cfsetospeed(&t, SpeedConstant(bitsPerSecond));
}

bool ReadModemBits(int fd, int& bits) { return ioctl(fd, TIOCMGET, &bits) == 0; }

void SetModemBit(int fd, int bit, bool on) { ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &bit); }

// The driver's own line changes; the probe's go through ModemLines and are traced there.
void SetLine(int fd, int bit, bool on) {
  if (trace::Enabled()) TraceLineSet(bit == TIOCM_RTS ? "RTS" : "DTR", on);
  SetModemBit(fd, bit, on);
}

const char* ErrorName(int err) {
  const char* name = strerrorname_np(err);
  return name != nullptr ? name : "?";
}

// A USB serial adapter holds what it receives for its latency timer (often 16 ms) unless
// told otherwise, and every ACK round trip would pay for it. 0, or the errno of the refusal:
// a pseudo-terminal has no serial settings, some drivers refuse the change.
int RequestLowLatency(int fd) {
  serial_struct serial{};
  if (ioctl(fd, TIOCGSERIAL, &serial) != 0) return errno;
  if ((serial.flags & static_cast<int>(ASYNC_LOW_LATENCY)) != 0) return 0;
  serial.flags |= static_cast<int>(ASYNC_LOW_LATENCY);
  return ioctl(fd, TIOCSSERIAL, &serial) == 0 ? 0 : errno;
}

ModemStatus StatusFromBits(int bits) {
  ModemStatus status;
  status.cts = (bits & TIOCM_CTS) != 0;
  status.dsr = (bits & TIOCM_DSR) != 0;
  status.ring = (bits & TIOCM_RNG) != 0;
  status.rlsd = (bits & TIOCM_CAR) != 0;
  return status;
}

// Waits, at most `limit`, for the driver's output queue to empty. True when bytes are still
// queued afterwards. tcdrain is not used: it has no bound, and on a line whose CTS stays off
// it would wait for ever.
bool OutputStuck(int fd, milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  for (;;) {
    int queued = 0;
    if (ioctl(fd, TIOCOUTQ, &queued) != 0 || queued <= 0) return false;
    if (Clock::now() >= deadline) return true;
    std::this_thread::sleep_for(milliseconds(1));
  }
}

// Waits until the fd takes output again. False when the deadline passed or the line is gone.
bool WaitWritable(int fd, Clock::time_point deadline) {
  const auto left = std::chrono::ceil<milliseconds>(deadline - Clock::now());
  if (left.count() <= 0) return false;
  pollfd p{fd, POLLOUT, 0};
  const int ready = poll(&p, 1, static_cast<int>(left.count()));
  if (ready < 0) return ClassifyErrno(errno) == IoError::kInterrupted;
  if (ready == 0) return false;
  return (p.revents & (POLLERR | POLLHUP | POLLNVAL)) == 0;
}

// With VMIN = 0 a read of an idle line and a read of a hung-up one both return 0; only the
// hung-up one reports POLLHUP.
bool HungUp(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLNVAL)) != 0;
}

class PosixModemLines final : public ModemLines {
 public:
  PosixModemLines(int fd, LinkPort& port) : m_fd(fd), m_port(&port) {}
  ~PosixModemLines() override { RaisePriority(false); }
  PosixModemLines(const PosixModemLines&) = delete;
  PosixModemLines& operator=(const PosixModemLines&) = delete;

  ModemStatus Read() override {
    int bits = 0;
    return ReadModemBits(m_fd, bits) ? StatusFromBits(bits) : ModemStatus{};
  }
  void SetRts(bool on) override { SetModemBit(m_fd, TIOCM_RTS, on); }
  void SetDtr(bool on) override { SetModemBit(m_fd, TIOCM_DTR, on); }
  void Delay(int ms) override { DelayMs(ms); }
  void SendByte(uint8_t byte) override { m_port->WritePortByte(byte); }

  bool SetSpeed(uint32_t bitsPerSecond) override {
    termios t{};
    if (tcgetattr(m_fd, &t) != 0) return false;
    cfsetispeed(&t, SpeedConstant(bitsPerSecond));
    cfsetospeed(&t, SpeedConstant(bitsPerSecond));
    return tcsetattr(m_fd, TCSANOW, &t) == 0;
  }

  void RaisePriority(bool high) override {
    const pthread_t self = pthread_self();
    if (!high) {
      if (m_raised) pthread_setschedparam(self, m_savedPolicy, &m_savedParam);
      m_raised = false;
      return;
    }
    if (m_raised || pthread_getschedparam(self, &m_savedPolicy, &m_savedParam) != 0) return;
    // Real-time, but below the kernel's interrupt threads (50): the serial port's own
    // interrupts must still run while we spin through the pulses.
    sched_param top{};
    top.sched_priority = std::min(49, sched_get_priority_max(SCHED_FIFO));
    // Without the privilege for real-time scheduling the pulses are timed at normal priority.
    m_raised = pthread_setschedparam(self, SCHED_FIFO, &top) == 0;
  }

 private:
  int m_fd = -1;
  LinkPort* m_port = nullptr;
  bool m_raised = false;
  int m_savedPolicy = SCHED_OTHER;
  sched_param m_savedParam{};
};

const char* ModeName(LineMode mode) {
  switch (mode) {
    case LineMode::LINE_PLAIN:
      return "PLAIN";
    case LineMode::LINE_HANDSHAKE:
      return "HANDSHAKE";
    case LineMode::LINE_ADAPTER:
      return "ADAPTER";
    case LineMode::LINE_SPEED_LEVELS:
      return "SPEED_LEVELS";
  }
  return "?";
}

// Probes the cable and configures the line for what it found. `settings` is the raw 8N1
// record at the requested speed; CTS flow control in it is still what the port had.
LineMode SetupLine(int fd, LinkPort& port, termios settings, uint32_t bitsPerSecond) {
  int bits = 0;
  // A pseudo-terminal or a socket has no modem lines: nothing but protocol bytes may reach
  // what is behind it, so no probe pulses and no adapter bytes.
  if (!ReadModemBits(fd, bits)) {
    trace::Line("LINES none");
    return LineMode::LINE_PLAIN;
  }
  const ModemStatus status = StatusFromBits(bits);
  if (trace::Enabled()) TraceLineStatus(status);
  PosixModemLines lines(fd, port);
  const LineMode mode = ChooseLineMode(ProbeLines(lines, status), status);
  if (trace::Enabled()) trace::Line("MODE %s", ModeName(mode));

  if (mode == LineMode::LINE_HANDSHAKE) {
    settings.c_cflag |= CRTSCTS;
  } else if (mode != LineMode::LINE_PLAIN) {
    settings.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
  }
  if (mode == LineMode::LINE_ADAPTER) {
    // The adapter keeps CTS off: with CTS flow control still on its bytes would never leave.
    tcsetattr(fd, TCSANOW, &settings);
    SelectAdapterSpeed(lines, bitsPerSecond);
    // The speed byte has to leave at 9600 bit/s before the speed changes under it.
    OutputStuck(fd, kDrainBase);
  }
  // A failure here is not fatal: the line goes on with the settings it has.
  tcsetattr(fd, TCSANOW, &settings);

  SetDataLines(lines, mode, bitsPerSecond);
  return mode;
}

class TtyPort final : public PortBackend {
 public:
  TtyPort(int fd, std::string path, termios settings, uint32_t bitsPerSecond)
      : m_fd(fd), m_path(std::move(path)), m_settings(settings), m_bitsPerSecond(bitsPerSecond) {}
  ~TtyPort() override { Close(); }
  TtyPort(const TtyPort&) = delete;
  TtyPort& operator=(const TtyPort&) = delete;

  void SetUp(LinkPort& port) override { m_mode = SetupLine(m_fd, port, m_settings, m_bitsPerSecond); }
  int Fd() const override { return m_fd; }
  LineMode Mode() const override { return m_mode; }
  long Read(uint8_t* buffer, size_t max) override;
  std::string LossCause() const override { return LineHungUpCause(m_path); }
  size_t Available() const override;
  void Write(const uint8_t* bytes, size_t count) override;
  void PurgeInput() override {
    if (m_fd >= 0) tcflush(m_fd, TCIFLUSH);
  }
  void Close() override;

 private:
  int m_fd = -1;
  std::string m_path;  // for the trace and the cause of a hang-up
  termios m_settings{};
  uint32_t m_bitsPerSecond = 9600;
  LineMode m_mode = LineMode::LINE_PLAIN;
};

}  // namespace

std::unique_ptr<PortBackend> OpenTtyPort(const std::string& path, uint32_t bitsPerSecond) {
  const auto refuse = [&path](int fd) -> std::unique_ptr<PortBackend> {
    const int err = errno;
    if (fd >= 0) ::close(fd);
    if (trace::Enabled()) trace::Line("OPEN %s failed: %s", path.c_str(), ErrorName(err));
    return nullptr;
  };
  // EBUSY here means another program holds the tty with TIOCEXCL, or held it and died.
  const auto retryEnd = Clock::now() + kExclusiveRetryLimit;
  int fd = -1;
  for (;;) {
    fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0 || errno != EBUSY || Clock::now() >= retryEnd) break;
    std::this_thread::sleep_for(kExclusiveRetryStep);
  }
  if (fd < 0) return refuse(fd);
  // Only a terminal gets line settings; anything else is left exactly as it was.
  if (isatty(fd) == 0) return refuse(fd);
  // Both locks, because each has a gap: TIOCEXCL makes every later open() fail, except for
  // root; flock holds against root as well, but only against programs that also lock.
  // flock first, so a refused open leaves the holder's tty as it was.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0 && ClassifyErrno(errno) == IoError::kWouldBlock) return refuse(fd);
  termios settingsRecord{};
  if (ioctl(fd, TIOCEXCL) != 0 || tcgetattr(fd, &settingsRecord) != 0) return refuse(fd);
  if (trace::Enabled()) trace::Line("OPEN %s %u bit/s", path.c_str(), static_cast<unsigned>(bitsPerSecond));
  const int lowLatency = RequestLowLatency(fd);
  if (trace::Enabled()) {
    if (lowLatency == 0) {
      trace::Line("LOWLAT on");
    } else {
      trace::Line("LOWLAT off: %s", ErrorName(lowLatency));
    }
  }
  MakeRaw(settingsRecord, bitsPerSecond);
  tcsetattr(fd, TCSANOW, &settingsRecord);
  // Input queued before we came is stale. Output is left alone: the last owner's close
  // drained it, and what a pseudo-terminal still holds is its final ACK on the way to the
  // device.
  tcflush(fd, TCIFLUSH);
  return std::make_unique<TtyPort>(fd, path, settingsRecord, bitsPerSecond);
}

void TtyPort::Close() {
  if (m_fd < 0) return;
  int bits = 0;
  const bool modemLines = ReadModemBits(m_fd, bits);
  if (modemLines && trace::Enabled()) TraceLineStatus(StatusFromBits(bits));
  termios t{};
  const uint32_t bitsPerSecond = tcgetattr(m_fd, &t) == 0 ? SpeedBitsPerSecond(cfgetospeed(&t)) : 9600;

  // The last ACK or CAN has to reach the device before the lines drop.
  int queued = 0;
  if (ioctl(m_fd, TIOCOUTQ, &queued) != 0) queued = 0;
  const bool stuck = OutputStuck(m_fd, kDrainBase + LineTime(queued, bitsPerSecond));
  if (stuck) {
    // Held back by flow control; left queued, it would hold close() up for the driver's
    // closing wait (30 s by default).
    tcflush(m_fd, TCOFLUSH);
  } else if (modemLines) {
    // The queue count leaves out the UART's own FIFO.
    std::this_thread::sleep_for(LineTime(kUartFifoBytes, bitsPerSecond));
  }
  if (modemLines) {
    SetLine(m_fd, TIOCM_DTR, false);
    SetLine(m_fd, TIOCM_RTS, false);
  }
  tcflush(m_fd, TCIFLUSH);
  ioctl(m_fd, TIOCNXCL);
  flock(m_fd, LOCK_UN);
  ::close(m_fd);
  m_fd = -1;
  m_mode = LineMode::LINE_PLAIN;
  if (trace::Enabled()) trace::Line("CLOSE %s %u bit/s", m_path.c_str(), static_cast<unsigned>(bitsPerSecond));
}

long TtyPort::Read(uint8_t* buffer, size_t max) {
  if (m_fd < 0) return -1;
  const ssize_t n = ::read(m_fd, buffer, max);
  if (n > 0) return static_cast<long>(n);
  if (n == 0) return HungUp(m_fd) ? -1 : 0;
  // Line errors and interruptions cost this read only; the protocol asks again.
  return ClassifyErrno(errno) == IoError::kGone ? -1 : 0;
}

size_t TtyPort::Available() const {
  int n = 0;
  return m_fd >= 0 && ioctl(m_fd, FIONREAD, &n) == 0 && n > 0 ? static_cast<size_t>(n) : 0;
}

void TtyPort::Write(const uint8_t* bytes, size_t count) {
  if (m_fd < 0) return;
  // Bytes written earlier may still be queued (an ACK, a block): they are never discarded.
  const auto deadline = Clock::now() + kWriteLimit;
  size_t done = 0;
  while (done < count) {
    const ssize_t n = ::write(m_fd, bytes + done, count - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0) {
      const IoError error = ClassifyErrno(errno);
      if (error == IoError::kGone || error == IoError::kFailed) return;
      if (error == IoError::kInterrupted && Clock::now() < deadline) continue;
    }
    // The output queue is full (flow control or a slow line): wait for room, within bounds.
    if (!WaitWritable(m_fd, deadline)) return;
  }
}

}  // namespace q417
