#include "commands/local_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "q417tov32.h"
#include "common/dir_entry.h"
#include "common/dos_time.h"
#include "common/private_file.h"

namespace q417 {
namespace {

constexpr size_t kFilePiece = 16 * 1024;

}  // namespace

LocalFile::~LocalFile() {
  if (m_readFd >= 0) ::close(m_readFd);
}

bool LocalFile::OpenForReading(const std::string& path, LocalProperties& properties) {
  constexpr const char* kDoing = "reading";
  m_readPath = path;
  m_readFd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (m_readFd < 0) {
    m_cause = CauseOf(kDoing, path, errno);
    return false;
  }
  struct stat st {};
  // Only a regular file of a size the device can be told.
  if (::fstat(m_readFd, &st) != 0) m_cause = CauseOf(kDoing, path, errno);
  else if (S_ISDIR(st.st_mode)) m_cause = CauseOf(kDoing, path, EISDIR);
  else if (!S_ISREG(st.st_mode)) m_cause = CauseOf(kDoing, path, EINVAL, "not a regular file");
  else if (st.st_size > INT32_MAX) m_cause = CauseOf(kDoing, path, EFBIG, "larger than the device can take");
  if (!m_cause.Known() && !ClearNonBlocking(m_readFd)) m_cause = CauseOf(kDoing, path, errno);
  if (m_cause.Known()) {
    ::close(m_readFd);
    m_readFd = -1;
    return false;
  }
  properties.size = static_cast<int32_t>(st.st_size);
  const DosDateTime changed = DosFromLocalTime(st.st_mtim.tv_sec);
  properties.dosDate = DosDate(changed);
  properties.dosTime = DosTime(changed);
  // A Linux file is an archive to the device; its read-only bit never travels on upload.
  properties.attributes = kAttributeArchive;  // what a Linux file is to the device
  return true;
}

bool LocalFile::OpenForWriting(const std::string& target) { return m_output.Open(target); }

int32_t LocalFile::Commit(uint16_t dosDate, uint16_t dosTime, uint8_t attributes) {
  if (!FlushWrites()) return Q417_ERR_COMM;
  const OutputFile::Stamp stamp{LocalTimeFromDos(dosDate, dosTime), (attributes & kAttributeReadOnly) != 0};
  // A FIFO or a device gets no times and no mode: they are not ours to change.
  if (m_output.Finish(m_output.InPlace() ? std::nullopt : std::optional(stamp))) return 0;
  return m_output.WriteFailed() ? Q417_ERR_COMM : Q417_ERR_PC;
}

void LocalFile::Discard() { m_output.Discard(); }

void LocalFile::NoteTooLittleRoom(int64_t needed) {
  if (m_lastFree < 0 || m_output.Cause().Known()) return;
  m_cause = CauseOf(
      "writing", m_output.Target(), ENOSPC,
      "too little free space (" + std::to_string(needed) + " bytes needed, " + std::to_string(m_lastFree) + " free)");
}

long LocalFile::Read(uint8_t* bytes, size_t n) {
  // Short only at the end of the file: the engine takes a short block for the last one.
  size_t done = 0;
  while (done < n) {
    if (m_readPos == m_readAhead.size()) {
      m_readAhead.resize(kFilePiece);
      m_readPos = 0;
      ssize_t got;
      while ((got = ::read(m_readFd, m_readAhead.data(), m_readAhead.size())) < 0 && errno == EINTR) {
      }
      if (got < 0) {
        m_cause = CauseOf("reading", m_readPath, errno);
        m_readAhead.clear();
        return -1;
      }
      m_readAhead.resize(static_cast<size_t>(got));
      m_readTotal += got;
      if (got == 0) break;
    }
    const size_t take = std::min(n - done, m_readAhead.size() - m_readPos);
    std::memcpy(bytes + done, m_readAhead.data() + m_readPos, take);
    m_readPos += take;
    done += take;
  }
  return static_cast<long>(done);
}

bool LocalFile::Write(const uint8_t* bytes, size_t n) {
  // A FIFO or a device gets every block as it comes: its reader may be watching.
  if (m_output.InPlace()) return m_output.Write(bytes, n);
  m_writeBehind.insert(m_writeBehind.end(), bytes, bytes + n);
  return m_writeBehind.size() < kFilePiece || FlushWrites();
}

bool LocalFile::FlushWrites() {
  if (m_writeBehind.empty()) return true;
  const bool ok = m_output.Write(m_writeBehind.data(), m_writeBehind.size());
  m_writeBehind.clear();
  return ok;
}

int64_t LocalFile::FreeSpace() { return m_lastFree = m_output.FreeSpace(); }

PcCause LocalFile::Cause() const { return m_cause.Known() ? m_cause : m_output.Cause(); }

PcCause LocalFile::SizeChangeCause(int32_t announced) const {
  struct stat st {};
  if (m_readFd < 0 || ::fstat(m_readFd, &st) != 0) return {};
  if (st.st_size == announced && m_readTotal <= announced) return {};
  return CauseOf("reading", m_readPath, 0,
                 "the file changed size while it was sent (" + std::to_string(announced) + " bytes announced, " +
                     std::to_string(st.st_size) + " now)");
}

}  // namespace q417
