/*
 * Keeps one status line on stderr that overwrites itself. The constructor registers OnProgress as
 * the transfer listener; a block report updates the current file's bytes and goes on to Draw,
 * which drops redraws that come too soon. FileEnds moves the file's size into the finished total
 * and forces a redraw. Block reports count only between FileStarts and FileEnds.
 */
#include "cli/tree_progress.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "cli/progress_display.h"
#include "cli/response_deadline.h"
#include "q417tov32.h"

namespace vantrel {
namespace {

// A terminal is redrawn at most this often; a file's end always shows.
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

bool g_running = false;

}  // namespace

bool TreeProgress::Wanted(bool quiet) { return !quiet && ::isatty(STDERR_FILENO) == 1; }

TreeProgress::Scope::Scope() { g_running = true; }
TreeProgress::Scope::~Scope() { g_running = false; }

TreeProgress::TreeProgress(int files, int64_t bytes) : m_files(files), m_bytes(bytes) {
  // Through the response deadline, which hears every block too.
  SetTransferListener(&TreeProgress::OnProgress, this);
  Draw(true);
}

TreeProgress::~TreeProgress() {
  // The listener holds a bare pointer to this object, so it must go first.
  SetTransferListener(nullptr, nullptr);
  if (m_shown) std::fputc('\n', stderr);
}

bool TreeProgress::Running() { return g_running; }

void TreeProgress::FileStarts(int64_t size) {
  m_inFile = true;
  m_fileSize = size;
  m_fileDone = 0;
}

void TreeProgress::FileEnds() {
  if (!m_inFile) return;
  m_inFile = false;
  ++m_filesDone;
  // The full size counts even if the transfer broke off halfway; m_fileDone must then be zero, or
  // Draw would add those bytes twice.
  m_bytesDone += m_fileSize;
  m_fileDone = 0;
  Draw(true);
}

void TreeProgress::Clear() {
  if (!m_shown) return;
  std::fputs("\r\x1b[K", stderr);
  std::fflush(stderr);
  m_shown = false;
}

std::string TreeProgress::Line(int filesDone, int files, int64_t done, int64_t total, double seconds) {
  // Rounds down, so a run with bytes to move shows 100 only once done reaches total; a total of 0
  // skips the division.
  const int percent = total > 0 ? static_cast<int>(std::min(done, total) * 100 / total) : 100;
  std::string line = std::to_string(filesDone) + "/" + std::to_string(files) + " files  " +
                     ByteAmount(static_cast<double>(done)) + " / " + ByteAmount(static_cast<double>(total)) + "  " +
                     std::to_string(percent) + "%";
  if (seconds > 0 && done > 0) {
    const double rate = static_cast<double>(done) / seconds;
    // With 20480 of 40960 bytes done in 20 s, the rate is 1024 and 20 s remain, shown as 0:20.
    // Minutes don't roll into hours: 3700 s reads 61:40.
    const int64_t left = std::llround(static_cast<double>(std::max<int64_t>(total - done, 0)) / rate);
    char tail[64];
    std::snprintf(tail, sizeof tail, "  %s/s  %lld:%02lld left", ByteAmount(rate).c_str(),
                  static_cast<long long>(left / 60), static_cast<long long>(left % 60));
    line += tail;
  }
  return line;
}

void TreeProgress::OnProgress(void* context, int64_t done, int64_t /*total*/) {
  auto* self = static_cast<TreeProgress*>(context);
  if (!self->m_inFile) return;
  // The listing's size is the one counted; a file that changed since cannot push past it.
  self->m_fileDone = std::min(done, self->m_fileSize);
  self->Draw(false);
}

void TreeProgress::Draw(bool always) {
  const Clock::time_point now = Clock::now();
  if (!always && now - m_lastShown < kRedrawInterval) return;
  m_lastShown = now;
  m_shown = true;
  const double seconds = std::chrono::duration<double>(now - m_start).count();
  // The erase after the text removes what a longer earlier line left behind.
  std::fprintf(stderr, "\r%s\x1b[K", Line(m_filesDone, m_files, m_bytesDone + m_fileDone, m_bytes, seconds).c_str());
  std::fflush(stderr);
}

}  // namespace vantrel
