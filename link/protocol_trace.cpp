/*
 * Turns link events into time-stamped lines and appends them to the trace file. The event
 * functions build their text without a lock and hand it to Emit, which adds the stamps and writes
 * under g_lock. Opening and closing change the descriptor under that same lock, and the descriptor
 * doubles as the on/off switch tested before any formatting.
 */
#include "link/protocol_trace.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>

#include "link/command_state.h"
#include "common/private_file.h"

namespace q417::trace {

std::atomic<int> g_fd{-1};

namespace {

// Held while a line is written and while the descriptor changes, so a line never goes to a
// descriptor that was closed (or reused) under it. Only taken when tracing is on.
std::mutex g_lock;
// Set under g_lock before g_fd is stored, so no line is measured from an older trace's start.
timespec g_start{};

// Wall-clock and monotonic stamps, then the text; one write for the whole line.
void Emit(const char* text, size_t length) {
  timespec wall{}, now{};
  clock_gettime(CLOCK_REALTIME, &wall);
  clock_gettime(CLOCK_MONOTONIC, &now);
  tm local{};
  localtime_r(&wall.tv_sec, &local);
  char stamp[64];
  size_t n = strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);

  std::lock_guard<std::mutex> guard(g_lock);
  // Read again under the lock, since the trace may have been closed after the caller's Enabled()
  // test.
  const int fd = g_fd.load(std::memory_order_relaxed);
  if (fd < 0) return;
  // The nanosecond part may be negative: from 5.9 s to 7.1 s is 2000000 - 800000 = 1200000,
  // printed as +1.200000.
  long long micros = (now.tv_sec - g_start.tv_sec) * 1000000LL + (now.tv_nsec - g_start.tv_nsec) / 1000;
  // The clock was read before the lock was taken, so an Open in between can leave g_start later
  // than now.
  if (micros < 0) micros = 0;
  n += std::snprintf(stamp + n, sizeof stamp - n, ".%06ld +%lld.%06lld ", wall.tv_nsec / 1000, micros / 1000000,
                     micros % 1000000);
  std::string line;
  line.reserve(n + length + 1);
  line.append(stamp, n).append(text, length).push_back('\n');
  while (::write(fd, line.data(), line.size()) < 0 && errno == EINTR) {
  }
}

// The caller must hold g_lock; taking it here would deadlock, as std::mutex is not recursive.
void CloseLocked() {
  const int fd = g_fd.exchange(-1);
  if (fd >= 0) ::close(fd);
}

}  // namespace

bool Open(const char* path, PcCause* cause) {
  std::lock_guard<std::mutex> guard(g_lock);
  CloseLocked();
  // The old trace is already closed here, so a null or empty path simply turns tracing off and
  // leaves *cause untouched.
  if (path == nullptr || *path == '\0') return false;
  PcCause ignored;
  const int fd = OpenPrivateAppendFile(path, cause ? cause : &ignored);
  if (fd < 0) return false;
  clock_gettime(CLOCK_MONOTONIC, &g_start);
  g_fd.store(fd);
  return true;
}

void OpenFromEnvironment() {
  const char* path = std::getenv("VANTREL_TRACE");
  PcCause cause;
  // The one thing the library says on its own: whoever set the variable expects a trace.
  if (!Open(path, &cause) && cause.Known()) std::fprintf(stderr, "q417tov32: no trace: %s\n", cause.text.c_str());
}

void Close() {
  std::lock_guard<std::mutex> guard(g_lock);
  CloseLocked();
}

void Line(const char* format, ...) {
  if (!Enabled()) return;
  char text[512];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (n < 0) return;
  // vsnprintf returns the untruncated length: a 600-character text gives n = 600, but only 511
  // characters are in the buffer.
  Emit(text, std::min(static_cast<size_t>(n), sizeof text - 1));
}

void Chunk(const char* direction, const uint8_t* bytes, size_t n) {
  if (!Enabled()) return;
  static const char kHex[] = "0123456789ABCDEF";
  std::string text = std::string(direction) + ' ' + std::to_string(n) + ':';
  // Each byte takes three characters in hex and one in the printable column; the bars and their
  // space take three more.
  text.reserve(text.size() + n * 4 + 3);
  for (size_t i = 0; i < n; ++i) {
    text += ' ';
    text += kHex[bytes[i] >> 4];
    text += kHex[bytes[i] & 0x0F];
  }
  text += " |";
  for (size_t i = 0; i < n; ++i) text += (bytes[i] >= 0x20 && bytes[i] < 0x7F) ? static_cast<char>(bytes[i]) : '.';
  text += '|';
  Emit(text.data(), text.size());
}

void Phase(LinkPhase before, LinkPhase after) { Line("PHASE %s -> %s", PhaseName(before), PhaseName(after)); }

void WatchdogExpiry(LinkPhase phase, int retries) { Line("WATCHDOG %s retry %d", PhaseName(phase), retries); }

const char* PhaseName(LinkPhase phase) {
  switch (phase) {
    case LinkPhase::PHASE_GREETING:
      return "GREETING";
    case LinkPhase::PHASE_NEGO_ACK:
      return "NEGO_ACK";
    case LinkPhase::PHASE_REQUEST_ACK:
      return "REQUEST_ACK";
    case LinkPhase::PHASE_RESPONSE:
      return "RESPONSE";
    case LinkPhase::PHASE_UPLOAD_START:
      return "UPLOAD_START";
    case LinkPhase::PHASE_UPLOAD_BLOCK:
      return "UPLOAD_BLOCK";
    case LinkPhase::PHASE_DOWNLOAD_BLOCK:
      return "DOWNLOAD_BLOCK";
    case LinkPhase::PHASE_SYSFILE_START:
      return "SYSFILE_START";
    case LinkPhase::PHASE_SYSFILE_BLOCK:
      return "SYSFILE_BLOCK";
  }
  return "?";
}

}  // namespace q417::trace
