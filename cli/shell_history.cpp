/*
 * Stores the interactive shell's lines in a file of the user's own and reads them back at the next
 * start. Load and Append each open the file by its path and close it again, so nothing stays open
 * between calls. With an empty path Load returns no lines and Append returns false. Failures show
 * only in the return values, and Load also shortens a file that has grown too long.
 */
#include "cli/shell_history.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <deque>

namespace vantrel {
namespace {

// What is read of a file at most: a planted huge file costs no memory.
constexpr size_t kMaxFileBytes = 1 << 20;
// Append and Load share this limit, so a line that was stored is not dropped for its length when
// read back.
constexpr size_t kMaxLineBytes = 4096;

// Unset, empty and relative values all count as absent. A relative path would change its meaning
// with each `lcd`.
std::string AbsoluteVariable(const char* name) {
  const char* value = std::getenv(name);
  return value && value[0] == '/' ? value : std::string();
}

// Each missing folder of `path`'s parent, made private to the user.
bool MakeParents(const std::string& path) {
  // The search starts past the root's slash and stops at the last one, so the file's own name is
  // not made into a folder.
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    const std::string folder = path.substr(0, slash);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  // A short write goes on from where it stopped. A write of 0 bytes counts as a failure, or the
  // loop could run forever.
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::string ShellHistory::DefaultPath() {
  if (std::string state = AbsoluteVariable("XDG_STATE_HOME"); !state.empty()) return state + "/vantrel/history";
  if (std::string home = AbsoluteVariable("HOME"); !home.empty()) return home + "/.local/state/vantrel/history";
  return {};
}

std::vector<std::string> ShellHistory::Load() {
  if (m_path.empty()) return {};
  // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO; O_NOFOLLOW
  // refuses a symbolic link in the last place.
  const int fd = ::open(m_path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return {};
  struct stat st {};
  // Checks the opened descriptor and not the path, so the file tested is the one that is read.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
    ::close(fd);
    return {};
  }
  std::string text;
  char buffer[8192];
  ssize_t n;
  while (text.size() < kMaxFileBytes && (n = ::read(fd, buffer, sizeof buffer)) > 0)
    text.append(buffer, static_cast<size_t>(n));
  ::close(fd);
  // Cut at a line's end: the first line of a file read in part may be only its tail.
  const bool partial = text.size() >= kMaxFileBytes;
  std::deque<std::string> kept;
  size_t total = 0;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (line.empty() || line.size() > kMaxLineBytes) continue;
    ++total;
    kept.push_back(std::move(line));
    if (kept.size() > kHistoryLines) kept.pop_front();
  }
  std::vector<std::string> lines(kept.begin(), kept.end());
  // With 2000 lines the file stays as it is; with 2001 it is cut to the newest 1000. The slack
  // avoids a rewrite at every start, and a failed one does not affect the lines returned.
  if (partial || total > 2 * kHistoryLines) Rewrite(lines);
  return lines;
}

bool ShellHistory::Append(const std::string& line) {
  if (m_path.empty() || line.empty() || line.size() > kMaxLineBytes || line.find('\n') != std::string::npos)
    return false;
  if (!MakeParents(m_path)) return false;
  // O_APPEND puts each write at the file's current end, so two shells do not overwrite each
  // other's lines.
  const int fd = ::open(m_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
  if (fd < 0) return false;
  struct stat st {};
  const bool ours = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
  const bool written = ours && WriteAll(fd, line + "\n");
  ::close(fd);
  return written;
}

// Writes a temporary file in the same folder and renames it over the old one, so the history is
// replaced whole or, on failure, left as it was.
bool ShellHistory::Rewrite(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  std::string temporary = m_path + ".XXXXXX";
  // mkstemp fills in the X's in place; the rename and the unlink below need the resulting name.
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) return false;
  const bool written = ::fchmod(fd, 0600) == 0 && WriteAll(fd, text);
  ::close(fd);
  if (written && ::rename(temporary.c_str(), m_path.c_str()) == 0) return true;
  ::unlink(temporary.c_str());
  return false;
}

}  // namespace vantrel
