#include "cli/file_transfer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli/progress_display.h"
#include "common/dos_time.h"
#include "q417tov32.h"

namespace vantrel {
namespace {

// Compares two files in pieces; false on any difference or read error.
bool SameContents(const std::string& a, const std::string& b) {
  std::FILE* fa = std::fopen(a.c_str(), "rb");
  std::FILE* fb = std::fopen(b.c_str(), "rb");
  bool same = fa && fb;
  static char ba[65536], bb[65536];
  while (same) {
    const size_t na = std::fread(ba, 1, sizeof ba, fa);
    const size_t nb = std::fread(bb, 1, sizeof bb, fb);
    if (na != nb || std::memcmp(ba, bb, na) != 0) same = false;
    else if (na == 0) {
      same = !std::ferror(fa) && !std::ferror(fb);
      break;
    }
  }
  if (fa) std::fclose(fa);
  if (fb) std::fclose(fb);
  return same;
}

// The PC file's size and DOS date and time as an upload sends them; false when it is not a
// regular file.
bool LocalStamp(const std::string& localPath, uint32_t* size, uint16_t* date, uint16_t* time) {
  struct stat st {};
  if (::lstat(localPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > INT32_MAX) return false;
  const q417::DosDateTime stamp = q417::DosFromLocalTime(st.st_mtime);
  *size = static_cast<uint32_t>(st.st_size);
  *date = q417::DosDate(stamp);
  *time = q417::DosTime(stamp);
  return true;
}

std::string TemporaryFolder() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/vantrel-verify.XXXXXX";
  if (!::mkdtemp(pattern.data())) return {};
  return pattern;
}

}  // namespace

int32_t DownloadFile(Session& session, const std::string& devicePath, const std::string& localPath,
                     const std::string& shown) {
  ProgressDisplay progress(shown);
  return session.Run([&](int32_t port, int32_t viewMode, int32_t baud, int32_t* r) {
    u_download(nullptr, port, viewMode, baud, devicePath.c_str(), localPath.c_str(), r);
  });
}

int32_t UploadFile(Session& session, const std::string& localPath, const std::string& devicePath,
                   const std::string& shown) {
  ProgressDisplay progress(shown);
  return session.Run([&](int32_t port, int32_t viewMode, int32_t baud, int32_t* r) {
    u_upload(nullptr, port, viewMode, baud, localPath.c_str(), devicePath.c_str(), r);
  });
}

VerifyOutcome VerifyUpload(Session& session, const std::string& localPath, const std::string& devicePath,
                           int32_t* result) {
  const std::string folder = TemporaryFolder();
  if (folder.empty()) {
    *result = Q417_ERR_PC;
    return VerifyOutcome::Failed;
  }
  const std::string copy = folder + "/copy";
  *result = DownloadFile(session, devicePath, copy, "verify");
  VerifyOutcome outcome = VerifyOutcome::Failed;
  if (*result == 0) outcome = SameContents(localPath, copy) ? VerifyOutcome::Same : VerifyOutcome::Differs;
  ::unlink(copy.c_str());
  ::rmdir(folder.c_str());
  return outcome;
}

bool SizeMatches(const std::string& localPath, uint32_t deviceSize) {
  struct stat st {};
  return ::stat(localPath.c_str(), &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) == deviceSize;
}

bool UpToDate(const std::string& localPath, const DeviceEntry& entry) {
  uint32_t size = 0;
  uint16_t date = 0, time = 0;
  if (!LocalStamp(localPath, &size, &date, &time) || size != entry.size) return false;
  // The device's stamp as a PC file takes it: a time the local clock skips (the hour lost to
  // summer time) or a field out of range comes back changed, and would never match as stored.
  const q417::DosDateTime kept = q417::DosFromLocalTime(q417::LocalTimeFromDos(entry.date, entry.time));
  return date == q417::DosDate(kept) && time == q417::DosTime(kept);
}

}  // namespace vantrel
