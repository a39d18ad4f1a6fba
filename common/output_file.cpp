#include "common/output_file.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>

#include "common/partial_names.h"

namespace q417 {
namespace {

constexpr int kTemporaryTries = 16;

uint32_t Nonce() {
  uint32_t value = 0;
  if (::getrandom(&value, sizeof value, GRND_NONBLOCK) == sizeof value) return value;
  // Mixing in the counter makes two calls in the same clock tick differ. Uniqueness itself rests
  // on O_EXCL in OpenTemporary, not on this value.
  static std::atomic<uint32_t> counter{0};
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  return static_cast<uint32_t>(now) ^ (counter.fetch_add(1) * 2654435761u);
}

// A reader that closed its end turns a write into EPIPE and SIGPIPE, and SIGPIPE would end
// the process that called us: it is held back on this thread while we write, and taken if
// our write raised it.
class SigpipeHeld {
 public:
  SigpipeHeld() {
    sigemptyset(&m_pipe);
    sigaddset(&m_pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &m_pipe, &m_old);
    // Read after blocking: a SIGPIPE that was already pending is somebody else's and must be left
    // in place.
    m_pendingBefore = Pending();
  }
  ~SigpipeHeld() {
    // The signal has to be consumed before the old mask is restored, or unblocking would deliver
    // it. The zero timeout makes sigtimedwait return at once.
    if (!m_pendingBefore && Pending()) {
      const timespec none{};
      while (sigtimedwait(&m_pipe, nullptr, &none) < 0 && errno == EINTR) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &m_old, nullptr);
  }
  SigpipeHeld(const SigpipeHeld&) = delete;
  SigpipeHeld& operator=(const SigpipeHeld&) = delete;

 private:
  static bool Pending() {
    sigset_t pending;
    return sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
  }
  sigset_t m_pipe{}, m_old{};
  bool m_pendingBefore = false;
};

}  // namespace

OutputFile::~OutputFile() { Discard(); }

bool OutputFile::Fail(const char* doing, int error) {
  m_cause = CauseOf(doing, m_given, error);
  return false;
}

void OutputFile::Close() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
}

bool OutputFile::Open(const std::string& target) {
  Discard();
  m_given = target;
  m_cause = {};
  m_writeFailed = false;
  m_target = ResolveOutput(target);
  switch (m_target.kind) {
    case OutputKind::kRefused:
      m_cause = m_target.refusal;
      return false;
    case OutputKind::kInPlace:
      return OpenInPlace();
    case OutputKind::kReplace:
      break;
  }
  SweepDeadPartials(FolderOf(m_target.path));
  return OpenTemporary();
}

bool OutputFile::OpenTemporary() {
  const std::string folder = FolderOf(m_target.path);
  const std::string base = LastComponentOf(m_target.path);
  // A replaced file's new contents stay private until they get its permission bits; a new
  // file gets the mode the umask gives.
  const mode_t mode = m_target.exists ? 0600 : 0666;
  for (int i = 0; i < kTemporaryTries; ++i) {
    const std::string name = folder + "/" + PartialName(base, Nonce());
    // O_EXCL makes sure the file is new and ours; a name already taken leads to another try with a
    // new nonce. The folder is the target's own, so the later rename does not have to cross file
    // systems.
    m_fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
    if (m_fd >= 0) {
      m_temporary = name;
      return true;
    }
    if (errno != EEXIST) break;
  }
  m_cause = CauseOf("creating a file in", folder, errno);
  return false;
}

bool OutputFile::OpenInPlace() {
  // Non-blocking: a FIFO with no reader would hold open() for good.
  const int append = m_target.append ? O_APPEND : 0;
  m_fd = ::open(m_target.path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | append);
  if (m_fd < 0) {
    if (errno == ENXIO) m_cause = CauseOf("writing", m_given, ENXIO, "no process has the FIFO open for reading");
    else Fail("writing", errno);
    return false;
  }
  struct stat st {};
  // The path was examined before it was opened and may name something else by now, so the
  // descriptor itself is checked.
  const bool seen = ::fstat(m_fd, &st) == 0;
  if (!seen || !(S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode) || (m_target.append && S_ISREG(st.st_mode)))) {
    Close();
    m_cause = CauseOf("writing", m_given, EINVAL, "the file changed while it was opened");
    return false;
  }
  return true;
}

bool OutputFile::Write(const uint8_t* bytes, size_t n) {
  if (m_fd < 0) return Fail("writing", EBADF);
  if (InPlace()) {
    // New bytes go behind those still waiting, which keeps the order. True means they were
    // accepted, not that the reader has them.
    m_pending.append(reinterpret_cast<const char*>(bytes), n);
    return Drain(false);
  }
  while (n > 0) {
    const ssize_t put = ::write(m_fd, bytes, n);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      m_writeFailed = true;
      return Fail("writing", put < 0 ? errno : EIO);
    }
    bytes += put;
    n -= static_cast<size_t>(put);
  }
  return true;
}

bool OutputFile::Drain(bool wait) {
  const SigpipeHeld held;
  size_t start = 0;
  bool ok = true;
  while (start < m_pending.size()) {
    const ssize_t put = ::write(m_fd, m_pending.data() + start, m_pending.size() - start);
    if (put > 0) {
      start += static_cast<size_t>(put);
      continue;
    }
    if (put < 0 && errno == EINTR) continue;
    // A full FIFO leaves the rest in m_pending for a later call. With wait set, poll blocks with
    // no time limit until there is room or an error, which the next write reports.
    if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!wait) break;
      pollfd p{m_fd, POLLOUT, 0};
      if (::poll(&p, 1, -1) >= 0 || errno == EINTR) continue;
    }
    m_writeFailed = true;
    ok = Fail("writing", put < 0 ? errno : EIO);
    break;
  }
  m_pending.erase(0, start);
  return ok;
}

int64_t OutputFile::FreeSpace() {
  if (InPlace() && !m_target.append) return INT64_MAX;
  struct statvfs fs {};
  if (m_fd < 0 || ::fstatvfs(m_fd, &fs) != 0) {
    m_cause = CauseOf("reading the free space of", FolderOf(m_target.path), m_fd < 0 ? EBADF : errno);
    return -1;
  }
  return static_cast<int64_t>(fs.f_bavail) * static_cast<int64_t>(fs.f_frsize);
}

bool OutputFile::Finish(const std::optional<Stamp>& stamp) {
  if (m_fd < 0) return Fail("writing", EBADF);
  if (!InPlace()) return FinishReplace(stamp);
  const bool ok = Drain(true);
  Close();
  return ok;
}

bool OutputFile::FinishReplace(const std::optional<Stamp>& stamp) {
  bool ok = true;
  // Done after the last Write, since writing would move the modification time again.
  if (stamp) {
    const timespec times[2] = {{static_cast<time_t>(stamp->modified), 0}, {static_cast<time_t>(stamp->modified), 0}};
    if (::futimens(m_fd, times) != 0) ok = Fail("setting the time of", errno);
  }
  struct stat st {};
  if (ok && ::fstat(m_fd, &st) != 0) ok = Fail("writing", errno);
  if (ok) {
    mode_t mode = m_target.exists ? m_target.mode : (st.st_mode & 0777);
    // The old file's group permissions were meant for its group, not for ours.
    if (m_target.exists && st.st_gid != m_target.group && ::fchown(m_fd, static_cast<uid_t>(-1), m_target.group) != 0)
      mode &= ~static_cast<mode_t>(070);
    // A replaced file with 0644 becomes 0444 when the stamp is read-only; one with 0444 becomes
    // 0644 when it is not.
    if (stamp) mode = stamp->readOnly ? (mode & ~static_cast<mode_t>(0222)) : (mode | S_IWUSR);
    if ((st.st_mode & 0777) != mode && ::fchmod(m_fd, mode) != 0) ok = Fail("setting the permissions of", errno);
  }
  // The data must reach the disk before the rename, or a crash could leave the target's name on an
  // incomplete file.
  if (ok && ::fsync(m_fd) != 0) ok = Fail("writing", errno);
  const int closed = ::close(m_fd);
  m_fd = -1;
  if (ok && closed != 0) ok = Fail("writing", errno);
  if (ok && ::rename(m_temporary.c_str(), m_target.path.c_str()) != 0) {
    m_cause = CauseOf("putting the finished file in place at", m_target.path, errno);
    ok = false;
  }
  if (ok) m_temporary.clear();
  else Discard();
  return ok;
}

void OutputFile::Discard() {
  Close();
  if (!m_temporary.empty()) ::unlink(m_temporary.c_str());
  m_temporary.clear();
  m_pending.clear();
}

}  // namespace q417
