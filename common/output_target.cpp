/*
 * Decides how an output path is to be written, without opening or creating anything. ResolveOutput
 * asks stat what the path leads to and picks a kind from that; the two walkers handle what stat
 * cannot tell apart, a link to a missing file and a file reached through a descriptor table. A
 * refusal travels in the same struct with its cause. The answer is a snapshot, since the file
 * system may change before the path is used.
 */
#include "common/output_target.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace q417 {
namespace {

constexpr const char* kDoing = "writing";
constexpr int kMaxLinks = 40;  // as the kernel's own limit for one lookup

// The path a dangling link chain ends at, where the new file is made.
bool FollowDanglingLink(const std::string& link, std::string* end, PcCause* refusal) {
  std::string path = link;
  for (int i = 0; i < kMaxLinks; ++i) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
      // ENOENT means the last name of the chain is free, so this is where the file can be made.
      if (errno != ENOENT) break;
      *end = path;
      return true;
    }
    if (!S_ISLNK(st.st_mode)) break;  // it appeared meanwhile: let the caller look again
    std::string target(PATH_MAX, '\0');
    const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    // readlink cuts a long target without an error, so one that fills the buffer may be incomplete
    // and is not followed.
    if (n < 0 || static_cast<size_t>(n) >= target.size()) break;
    target.resize(static_cast<size_t>(n));
    // A relative target counts from the link's own folder: /a/b/l holding ../c gives /a/b/../c.
    path = target[0] == '/' ? target : FolderOf(path) + "/" + target;
  }
  *refusal = CauseOf(kDoing, link, ELOOP);
  return false;
}

// Whether path reaches its file through a process's descriptor table, as /dev/stdout does.
bool ThroughOpenDescriptor(const std::string& path) {
  std::string p = path;
  for (int i = 0; i < kMaxLinks; ++i) {
    // Only the folder is resolved at each hop; resolving the whole path would jump past the /proc
    // link being looked for. /dev/stdout leads to /proc/self/fd/1, whose folder resolves to
    // /proc/PID/fd.
    char* folder = ::realpath(FolderOf(p).c_str(), nullptr);
    if (!folder) return false;
    const std::string canonical = folder;
    std::free(folder);
    if (canonical.rfind("/proc/", 0) == 0) return true;
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return false;
    std::string target(PATH_MAX, '\0');
    const ssize_t n = ::readlink(p.c_str(), target.data(), target.size());
    if (n <= 0 || static_cast<size_t>(n) >= target.size()) return false;
    target.resize(static_cast<size_t>(n));
    p = target[0] == '/' ? target : canonical + "/" + target;
  }
  return false;
}

OutputTarget Refused(const PcCause& cause) {
  OutputTarget t;
  t.refusal = cause;
  return t;
}

}  // namespace

std::string FolderOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  // A slash at index 0 is the root, where cutting before it would leave an empty name: /a gives /
  // and a/b gives a.
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string LastComponentOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

OutputTarget ResolveOutput(const std::string& path) {
  if (path.empty()) return Refused(CauseOf(kDoing, "\"\"", ENOENT, "no PC file named"));
  if (path.back() == '/') return Refused(CauseOf(kDoing, path, EISDIR));
  OutputTarget t;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return Refused(CauseOf(kDoing, path, EISDIR));
    if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)) {
      t.kind = OutputKind::kInPlace;
      t.path = path;
      return t;
    }
    if (!S_ISREG(st.st_mode))
      return Refused(CauseOf(kDoing, path, EINVAL, "not a regular file, a FIFO or a character device"));
    // stat has followed the links, so a redirected stdout looks like a plain file here and must be
    // sorted out before the replace case.
    if (ThroughOpenDescriptor(path)) {
      t.kind = OutputKind::kInPlace;
      t.append = true;
      t.path = path;
      return t;
    }
    t.kind = OutputKind::kReplace;
    t.exists = true;
    // The nine permission bits are kept and the special ones dropped: 04755 becomes 0755.
    t.mode = st.st_mode & 0777;
    t.group = st.st_gid;
    t.path = path;
    struct stat link {};
    if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
      char* real = ::realpath(path.c_str(), nullptr);
      if (!real) return Refused(CauseOf(kDoing, path, errno));
      t.path = real;
      std::free(real);
    }
    return t;
  }
  if (errno != ENOENT) return Refused(CauseOf(kDoing, path, errno));
  t.kind = OutputKind::kReplace;
  t.path = path;
  struct stat link {};
  // A free name keeps path as given; a link to nothing has to be walked to its end first.
  if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode) && !FollowDanglingLink(path, &t.path, &t.refusal))
    t.kind = OutputKind::kRefused;
  return t;
}

}  // namespace q417
