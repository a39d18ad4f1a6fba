#include "commands/local_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <random>

#include "link/dos_time.h"

namespace q417 {
namespace {

constexpr uint8_t kReadOnly = 0x01;
constexpr uint8_t kArchive = 0x20;  // what a Linux file is to the device
constexpr int kTemporaryTries = 16;

std::string FolderOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

LocalFile::~LocalFile() {
  Close();
  Discard();
}

void LocalFile::Close() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
}

bool LocalFile::OpenForReading(const std::string& path, LocalProperties& properties) {
  m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (m_fd < 0) return false;
  struct stat st {};
  // Only a regular file of a size the device can be told.
  if (fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > INT32_MAX) {
    Close();
    return false;
  }
  properties.size = static_cast<int32_t>(st.st_size);
  const DosDateTime changed = DosFromLocalTime(st.st_mtim.tv_sec);
  properties.dosDate = DosDate(changed);
  properties.dosTime = DosTime(changed);
  // A Linux file is an archive to the device; its read-only bit never travels on upload.
  properties.attributes = kArchive;
  return true;
}

bool LocalFile::CreateBeside(const std::string& target) {
  struct stat st {};
  if (target.empty() || target.back() == '/' || (stat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode))) return false;
  const std::string folder = FolderOf(target);
  std::random_device random;
  for (int i = 0; i < kTemporaryTries; ++i) {
    const std::string name = folder + "/." + BaseOf(target) + ".part" + std::to_string(random() % 1000000);
    // 0666 so the umask decides the mode, as for any file the user creates.
    m_fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (m_fd >= 0) {
      m_target = target;
      m_temporary = name;
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

bool LocalFile::Commit(uint16_t dosDate, uint16_t dosTime, uint8_t attributes) {
  const int64_t when = LocalTimeFromDos(dosDate, dosTime);
  const timespec times[2] = {{static_cast<time_t>(when), 0}, {static_cast<time_t>(when), 0}};
  struct stat st {};
  bool ok = m_fd >= 0 && futimens(m_fd, times) == 0 && fstat(m_fd, &st) == 0;
  if (ok && (attributes & kReadOnly)) ok = fchmod(m_fd, st.st_mode & ~(S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
  ok = ok && ::fsync(m_fd) == 0;
  Close();
  ok = ok && ::rename(m_temporary.c_str(), m_target.c_str()) == 0;
  if (ok) m_temporary.clear();
  Discard();
  return ok;
}

void LocalFile::Discard() {
  Close();
  if (!m_temporary.empty()) ::unlink(m_temporary.c_str());
  m_temporary.clear();
}

long LocalFile::Read(uint8_t* bytes, size_t n) {
  for (;;) {
    const ssize_t got = ::read(m_fd, bytes, n);
    if (got >= 0) return static_cast<long>(got);
    if (errno != EINTR) return -1;
  }
}

bool LocalFile::Write(const uint8_t* bytes, size_t n) {
  while (n > 0) {
    const ssize_t put = ::write(m_fd, bytes, n);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    bytes += put;
    n -= static_cast<size_t>(put);
  }
  return true;
}

int64_t LocalFile::FreeSpace() {
  struct statvfs fs {};
  if (m_fd < 0 || fstatvfs(m_fd, &fs) != 0) return -1;
  return static_cast<int64_t>(fs.f_bavail) * static_cast<int64_t>(fs.f_frsize);
}

}  // namespace q417
