#include "cli/local_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/output_target.h"
#include "common/pc_cause.h"
#include "common/private_file.h"

namespace vantrel {

namespace {

// Everything from one descriptor to the other; the failing side's name and errno on failure.
bool CopyAll(int from, int to, const char* fromName, const char* toName, std::string* error) {
  static char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(from, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = std::string("reading ") + fromName + ": " + q417::ErrnoText(errno);
      return false;
    }
    if (n == 0) return true;
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(to, buffer + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) {
        *error = std::string("writing ") + toName + ": " + q417::ErrnoText(errno);
        return false;
      }
      done += w;
    }
  }
}

}  // namespace

bool FileToStandardOutput(const std::string& path, std::string* error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    *error = "cannot open " + path + ": " + q417::ErrnoText(errno);
    return false;
  }
  const bool ok = CopyAll(fd, STDOUT_FILENO, path.c_str(), "standard output", error);
  ::close(fd);
  return ok;
}

bool ReadSmallFile(const std::string& path, size_t limit, std::vector<unsigned char>& bytes, std::string* error) {
  // Non-blocking first: a FIFO nobody writes would hold open() for good; read, it ends.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0 || !q417::ClearNonBlocking(fd)) {
    const int failure = errno;
    if (fd >= 0) ::close(fd);
    *error = "cannot open " + path + ": " + q417::ErrnoText(failure);
    return false;
  }
  bytes.assign(limit + 1, 0);
  size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = "cannot read " + path + ": " + q417::ErrnoText(errno);
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  bytes.resize(got);
  return true;
}

std::string JoinLocal(const std::string& parent, const std::string& child) {
  if (parent.empty()) return child;
  return parent.back() == '/' ? parent + child : parent + "/" + child;
}

std::vector<std::string> SortedNamesIn(const std::string& folder, int* error) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) {
    // Written only on failure, so a caller that tests it sets it to 0 beforehand.
    if (error) *error = errno;
    return names;
  }
  while (const dirent* d = ::readdir(dir)) {
    const std::string name = d->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  // readdir() promises no order; this one is by byte value, capitals before small letters.
  std::sort(names.begin(), names.end());
  return names;
}

bool CheckLocalTarget(const std::string& path, std::string* problem) {
  const q417::OutputTarget target = q417::ResolveOutput(path);
  if (target.kind == q417::OutputKind::kRefused) {
    *problem = target.refusal.text;
    return false;
  }
  if (target.kind == q417::OutputKind::kInPlace) return true;
  // The file is made as a temporary file in its folder, then renamed.
  if (::access(q417::FolderOf(target.path).c_str(), W_OK | X_OK) == 0) return true;
  *problem = "cannot create " + path + ": " + q417::ErrnoText(errno);
  return false;
}

bool WholeFileOutput::Open(const std::string& path, std::string* error) {
  if (m_file.Open(path)) return true;
  *error = m_file.Cause().text;
  return false;
}

bool WholeFileOutput::WriteAll(const std::vector<unsigned char>& bytes, std::string* error) {
  // Finish runs only after a complete write. The cause is read before Discard lets the output go.
  if (m_file.Write(bytes.data(), bytes.size()) && m_file.Finish(std::nullopt)) return true;
  *error = m_file.Cause().text;
  m_file.Discard();
  return false;
}

}  // namespace vantrel
