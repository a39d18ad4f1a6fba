#include "mount/mount_cache_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/process_id.h"
#include "common/pc_cause.h"

namespace vantrel::mount {
namespace {

constexpr mode_t kPrivateFolder = 0700;
constexpr char kKeptFolder[] = "kept";
constexpr char kOwnerFile[] = "/owner";
constexpr char kFolderPrefix[] = "mount-";

std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  passwd entry{};
  passwd* found = nullptr;
  std::vector<char> buffer(4096);
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
    return found->pw_dir;
  return "/tmp";
}

// Makes path (mode 0700) when missing; a directory of ours that no one else may write is fine.
bool PrivateFolder(const std::string& path, std::string* why) {
  if (::mkdir(path.c_str(), kPrivateFolder) != 0 && errno != EEXIST) {
    *why = "making " + path + ": " + q417::ErrnoText(errno);
    return false;
  }
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
      (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    *why = path + " is not a folder of your own that only you may write";
    return false;
  }
  return true;
}

std::string SafeFileName(const std::string& shown) {
  std::string name;
  for (const char c : shown) name += (c == '/' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? '_' : c;
  return name.empty() || name[0] == '.' ? "_" + name : name;
}

// "PID START\n" of the calling process into the owner file.
void WriteOwner(int fd) {
  const q417::ProcessId self = q417::ProcessId::Self();
  const std::string text = std::to_string(self.pid) + " " + std::to_string(self.startTime) + "\n";
  // Without it the lock alone tells that the owner runs.
  if (::ftruncate(fd, 0) != 0) return;
  [[maybe_unused]] const ssize_t written = ::pwrite(fd, text.data(), text.size(), 0);
}

q417::ProcessId ReadOwner(int fd) {
  char text[64] = {};
  q417::ProcessId owner;
  if (::pread(fd, text, sizeof text - 1, 0) <= 0) return owner;
  unsigned long long start = 0;
  int pid = 0;
  if (std::sscanf(text, "%d %llu", &pid, &start) != 2 || pid <= 0) return owner;
  owner.pid = pid;
  owner.startTime = start;
  return owner;
}

// Everything in folder but kept/; the folder too when nothing is kept.
void SweepFolder(const std::string& folder) {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
    if (entry.path().filename() == kKeptFolder && !std::filesystem::is_empty(entry.path(), ignored)) continue;
    std::filesystem::remove_all(entry.path(), ignored);
  }
  ::rmdir(folder.c_str());
}

}  // namespace

void SweepEndedCacheFolders(const std::string& base) {
  DIR* dir = ::opendir(base.c_str());
  if (!dir) return;
  while (const dirent* d = ::readdir(dir)) {
    const std::string name = d->d_name;
    if (name.rfind(kFolderPrefix, 0) != 0) continue;
    const std::string folder = base + "/" + name;
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) continue;
    // A folder without an owner file is being made, or is an older program's: left alone.
    const int fd = ::open((folder + kOwnerFile).c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) continue;
    // The lock is the owner's for as long as it runs (a pid alone may be another process's by
    // now); the pid and start time guard a file system where locks are not kept.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      const q417::ProcessId owner = ReadOwner(fd);
      if (owner.IsNone() || !owner.Alive()) SweepFolder(folder);
    }
    ::close(fd);
  }
  ::closedir(dir);
}

std::string DefaultCacheBase() {
  if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && cache[0] == '/')
    return std::string(cache) + "/vantrel";
  return HomeFolder() + "/.cache/vantrel";
}

std::optional<CacheFolder> CacheFolder::Make(const std::string& base, std::string* why) {
  const std::string parent = std::filesystem::path(base).parent_path();
  std::error_code ignored;
  std::filesystem::create_directories(parent, ignored);
  if (!PrivateFolder(base, why)) return std::nullopt;
  SweepEndedCacheFolders(base);
  std::string pattern = base + "/" + kFolderPrefix + "XXXXXX";
  if (!::mkdtemp(pattern.data())) {
    *why = "making a folder in " + base + ": " + q417::ErrnoText(errno);
    return std::nullopt;
  }
  const int fd = ::open((pattern + kOwnerFile).c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0 || ::flock(fd, LOCK_EX) != 0) {
    *why = "making " + pattern + kOwnerFile + ": " + q417::ErrnoText(errno);
    if (fd >= 0) ::close(fd);
    std::error_code ignored;
    std::filesystem::remove_all(pattern, ignored);
    return std::nullopt;
  }
  WriteOwner(fd);
  return CacheFolder(pattern, fd);
}

void CacheFolder::TakeOwnership() {
  if (m_ownerFd >= 0) WriteOwner(m_ownerFd);
}

std::string CacheFolder::NewWorkPath() {
  char name[32];
  std::snprintf(name, sizeof name, "/F%06u", ++m_next);
  return m_path + name;
}

std::string CacheFolder::Keep(const std::string& workPath, const std::string& shownName) {
  const std::string kept = m_path + "/" + kKeptFolder;
  std::string why;
  if (!PrivateFolder(kept, &why)) return {};
  char number[16];
  std::snprintf(number, sizeof number, "%u-", ++m_next);
  std::string target = kept + "/" + number + SafeFileName(shownName);
  if (std::rename(workPath.c_str(), target.c_str()) != 0) return {};
  m_keeps = true;
  return target;
}

void CacheFolder::Finish() {
  std::error_code ignored;
  if (!m_keeps) std::filesystem::remove_all(m_path, ignored);
  if (m_ownerFd >= 0) ::close(m_ownerFd);
  m_ownerFd = -1;
}

}  // namespace vantrel::mount
