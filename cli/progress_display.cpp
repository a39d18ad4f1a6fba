/*
 * Redraws one transfer's progress in place on a single stderr line. The constructor hands
 * OnProgress and the object itself to the process-wide listener slot; each reported block then
 * passes the redraw limit and is formatted by Line. The destructor empties the slot, so a display
 * must live as long as its transfer.
 */
#include "cli/progress_display.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>

#include "cli/device_calls.h"
#include "cli/name_escaping.h"
#include "cli/response_deadline.h"
#include "cli/tree_progress.h"
#include "q417tov32.h"

namespace vantrel {
namespace {

// A terminal is redrawn at most this often; the last block always shows.
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

std::string Bytes(double bytes) {
  char text[32];
  if (bytes < 1024) std::snprintf(text, sizeof text, "%.0f B", bytes);
  else if (bytes < 1024 * 1024) std::snprintf(text, sizeof text, "%.1f KiB", bytes / 1024);
  else std::snprintf(text, sizeof text, "%.1f MiB", bytes / (1024 * 1024));
  return text;
}

}  // namespace

std::string ByteAmount(double bytes) { return Bytes(bytes); }

ProgressDisplay::ProgressDisplay(const std::string& name) : m_name(EscapedText(name)) {
  // A tree's one line covers its files.
  m_active = ::isatty(STDERR_FILENO) == 1 && !TreeProgress::Running();
  if (m_active) SetTransferListener(&ProgressDisplay::OnProgress, this);
}

ProgressDisplay::~ProgressDisplay() {
  if (!m_active) return;
  // Unregister first: the slot holds a raw pointer to this object.
  SetTransferListener(nullptr, nullptr);
  // The drawn line has no newline yet; without one, later stderr output would continue on it.
  if (m_shown) std::fputc('\n', stderr);
}

std::string ProgressDisplay::Line(const std::string& name, int64_t done, int64_t total, double seconds) {
  // An empty transfer counts as 100%, which also avoids dividing by zero.
  const int percent = total > 0 ? static_cast<int>(done * 100 / total) : 100;
  std::string line = name + "  " + Bytes(static_cast<double>(done)) + " / " + Bytes(static_cast<double>(total)) + "  " +
                     std::to_string(percent) + "%";
  if (seconds > 0 && done > 0) {
    const double rate = static_cast<double>(done) / seconds;
    // 1 of 3 MiB after 10 s gives 102.4 KiB/s and 20 s, shown as "0:20 left".
    const int64_t left = std::llround(static_cast<double>(total - done) / rate);
    char tail[64];
    std::snprintf(tail, sizeof tail, "  %s/s  %lld:%02lld left", Bytes(rate).c_str(), static_cast<long long>(left / 60),
                  static_cast<long long>(left % 60));
    line += tail;
  }
  return line;
}

void ProgressDisplay::OnProgress(void* context, int64_t done, int64_t total) {
  auto* self = static_cast<ProgressDisplay*>(context);
  const Clock::time_point now = Clock::now();
  if (done < total && now - self->m_lastShown < kRedrawInterval) return;
  self->m_lastShown = now;
  self->m_shown = true;
  const double seconds = std::chrono::duration<double>(now - self->m_start).count();
  // ESC[K erases what a longer previous line left behind.
  std::fprintf(stderr, "\r%s\x1b[K", Line(self->m_name, done, total, seconds).c_str());
  std::fflush(stderr);
}

}  // namespace vantrel
