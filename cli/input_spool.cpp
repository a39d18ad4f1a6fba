#include "cli/input_spool.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "cli/interrupt_watch.h"
#include "common/pc_cause.h"

namespace vantrel {
namespace {

constexpr size_t kChunk = 65536;

// Waits until standard input has something (or its end) or a signal came.
bool InputReady() {
  for (;;) {
    if (Interrupted()) return false;
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {InterruptFd(), POLLIN, 0}};
    const int ready = ::poll(fds, fds[1].fd < 0 ? 1 : 2, -1);
    if (ready < 0 && errno == EINTR) continue;
    if (Interrupted()) return false;
    // A descriptor poll cannot wait on is read as it is; read tells its error.
    if (ready < 0 || fds[0].revents != 0) return true;
  }
}

bool WriteAll(int fd, const char* data, size_t size) {
  for (size_t done = 0; done < size;) {
    const ssize_t w = ::write(fd, data + done, size - done);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) return false;
    done += static_cast<size_t>(w);
  }
  return true;
}

}  // namespace

SpoolOutcome SpoolStandardInput(const std::string& path, uint64_t limit, std::string* error) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    *error = "cannot create " + path + ": " + q417::ErrnoText(errno);
    return SpoolOutcome::Failed;
  }
  static char buffer[kChunk];
  uint64_t total = 0;
  SpoolOutcome outcome = SpoolOutcome::Whole;
  for (;;) {
    if (!InputReady()) {
      outcome = SpoolOutcome::Interrupted;
      break;
    }
    // One byte past the limit tells an input that is too long from one that just fits.
    const size_t room = static_cast<size_t>(std::min<uint64_t>(kChunk, limit - total + 1));
    const ssize_t n = ::read(STDIN_FILENO, buffer, room);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) {
      *error = std::string("reading standard input: ") + q417::ErrnoText(errno);
      outcome = SpoolOutcome::Failed;
      break;
    }
    if (n == 0) break;
    if (total + static_cast<uint64_t>(n) > limit) {
      outcome = SpoolOutcome::TooLong;
      break;
    }
    if (!WriteAll(fd, buffer, static_cast<size_t>(n))) {
      *error = "writing " + path + ": " + q417::ErrnoText(errno);
      outcome = SpoolOutcome::Failed;
      break;
    }
    total += static_cast<uint64_t>(n);
  }
  if (::close(fd) != 0 && outcome == SpoolOutcome::Whole) {
    *error = "writing " + path + ": " + q417::ErrnoText(errno);
    outcome = SpoolOutcome::Failed;
  }
  return outcome;
}

}  // namespace vantrel
