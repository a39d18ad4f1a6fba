#include "common/process_id.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace q417 {
namespace {

struct StatLine {
  char state = '?';
  uint64_t startTime = 0;
};

enum class ReadOutcome { kRead, kNoProcess, kUnreadable };

// Reads /proc/<pid>/stat. The command name (field 2) is in parentheses and may itself hold
// spaces and ')', so the fields are counted from the last ')'.
ReadOutcome ReadStat(pid_t pid, StatLine& out) {
  char path[32];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return (errno == ENOENT || errno == ESRCH) ? ReadOutcome::kNoProcess : ReadOutcome::kUnreadable;
  }
  char text[1024];
  size_t used = 0;
  while (used < sizeof text - 1) {
    const ssize_t n = ::read(fd, text + used, sizeof text - 1 - used);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    used += static_cast<size_t>(n);
  }
  ::close(fd);
  text[used] = '\0';
  if (used == 0) return ReadOutcome::kNoProcess;  // the process went away while we read

  const char* p = std::strrchr(text, ')');
  if (p == nullptr || p[1] != ' ') return ReadOutcome::kUnreadable;
  p += 2;
  out.state = *p;
  // p is at field 3; step over the separators up to field 22.
  for (int field = 3; field < 22; ++field) {
    p = std::strchr(p, ' ');
    if (p == nullptr) return ReadOutcome::kUnreadable;
    ++p;
  }
  char* end = nullptr;
  errno = 0;
  const unsigned long long start = std::strtoull(p, &end, 10);
  if (end == p || errno != 0) return ReadOutcome::kUnreadable;
  out.startTime = start;
  return ReadOutcome::kRead;
}

}  // namespace

ProcessId ProcessId::Of(pid_t pid) {
  StatLine line;
  if (pid <= 0 || ReadStat(pid, line) != ReadOutcome::kRead) return {};
  return {static_cast<int32_t>(pid), line.startTime};
}

ProcessId ProcessId::Self() {
  // Cached per pid: a forked child is another process and must not pass for its parent.
  static thread_local pid_t cachedPid = 0;
  static thread_local ProcessId cached;
  const pid_t pid = ::getpid();
  if (pid != cachedPid) {
    cached = Of(pid);
    if (cached.IsNone()) cached = {static_cast<int32_t>(pid), 0};  // no /proc: pid alone
    cachedPid = pid;
  }
  return cached;
}

bool ProcessId::Alive() const {
  if (pid <= 0) return false;
  StatLine line;
  switch (ReadStat(pid, line)) {
    case ReadOutcome::kRead:
      // A zombie has ended; it will never release what it held.
      return line.startTime == startTime && line.state != 'Z' && line.state != 'X';
    case ReadOutcome::kNoProcess:
      return false;
    case ReadOutcome::kUnreadable:
      break;
  }
  // Without a readable process table we cannot tell a reused pid: keep what still exists.
  return ::kill(pid, 0) == 0 || errno == EPERM;
}

}  // namespace q417
