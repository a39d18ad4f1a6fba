/*
 * Lets one process wait for another's mount to end, through a locked file. The serving process
 * holds an exclusive lock on its record, and a waiter looks through the cache folders for a record
 * with the same text and polls that lock. The texts are compared byte for byte, so both sides need
 * the spelling MountPointName gives.
 */
#include "mount/mount_record.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace vantrel::mount {
namespace {

constexpr char kRecordName[] = "/mountpoint";
constexpr auto kLockPoll = std::chrono::milliseconds(20);

}  // namespace

std::string MountPointName(const std::string& given) {
  std::filesystem::path path = std::filesystem::path(given).lexically_normal();
  // "/a/mnt/" has an empty last name; its parent path is "/a/mnt".
  if (path.filename().empty()) path = path.parent_path();
  const std::string folder = path.has_parent_path() ? path.parent_path().string() : ".";
  char resolved[PATH_MAX];
  if (!::realpath(folder.c_str(), resolved)) return std::filesystem::absolute(path).string();
  return (std::filesystem::path(resolved) / path.filename()).string();
}

// The lock comes before the text, so a waiter that reads the full mount point finds the lock
// already taken. O_EXCL makes a record that already exists a failure.
std::string HoldMountRecord(const std::string& cacheFolder, const std::string& mountPoint) {
  std::string record = cacheFolder + kRecordName;
  const int fd = ::open(record.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return {};
  const std::string text = mountPoint + "\n";
  // Kept open, and so locked, until the process ends.
  if (::flock(fd, LOCK_EX) != 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    ::close(fd);
    ::unlink(record.c_str());
    return {};
  }
  return record;
}

void AwaitMountEnd(const std::string& base, const std::string& mountPoint, std::chrono::milliseconds limit) {
  // One deadline covers all matching records together.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(base, error)) {
    const std::string record = entry.path().string() + kRecordName;
    const int fd = ::open(record.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) continue;
    std::string named;
    char buffer[PATH_MAX + 1];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) named.assign(buffer, static_cast<size_t>(n));
    if (named == mountPoint + "\n") {
      // A blocking flock would ignore the limit. A record whose holder has ended is unlocked and
      // passes at once.
      while (::flock(fd, LOCK_SH | LOCK_NB) != 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(kLockPoll);
    }
    ::close(fd);
  }
}

}  // namespace vantrel::mount
