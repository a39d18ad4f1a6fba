/*
 * Moves single files between the PC and the device through Session::Run, and tells whether the two
 * sides hold the same file. An upload is checked by downloading the device's copy into a
 * ScratchFile and comparing the bytes, which costs a second transfer. The cheaper checks look only
 * at the size or at the DOS date and time, which LocalStamp derives from the PC file's
 * modification time.
 */
#include "cli/file_transfer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli/device_calls.h"
#include "cli/interrupt_watch.h"
#include "cli/progress_display.h"
#include "common/dos_time.h"
#include "q417tov32.h"

namespace vantrel {
namespace {

// Compares two files in pieces; false on any difference or read error.
bool SameContents(const std::string& a, const std::string& b) {
  // A file that does not open leaves same false, so the loop is skipped and the one that did open
  // is still closed.
  std::FILE* fa = std::fopen(a.c_str(), "rb");
  std::FILE* fb = std::fopen(b.c_str(), "rb");
  bool same = fa && fb;
  static char ba[65536], bb[65536];
  while (same) {
    const size_t na = std::fread(ba, 1, sizeof ba, fa);
    const size_t nb = std::fread(bb, 1, sizeof bb, fb);
    // Files of 70000 bytes compare in reads of 65536 and 4464; the third read gives 0 on both
    // sides, the end unless ferror says otherwise.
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
  // lstat does not follow links, so a symbolic link is refused here, although SizeMatches accepts
  // one that leads to a regular file.
  if (::lstat(localPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > INT32_MAX) return false;
  const q417::DosDateTime stamp = q417::DosFromLocalTime(st.st_mtime);
  *size = static_cast<uint32_t>(st.st_size);
  *date = q417::DosDate(stamp);
  *time = q417::DosTime(stamp);
  return true;
}

}  // namespace

int32_t DownloadFile(Session& session, const std::string& devicePath, const std::string& localPath,
                     const std::string& shown) {
  ProgressDisplay progress(shown);
  return session.Run([&](int32_t port, int32_t viewMode, int32_t baud, int32_t* r) {
    Device().u_download(nullptr, port, viewMode, baud, devicePath.c_str(), localPath.c_str(), r);
  });
}

int32_t UploadFile(Session& session, const std::string& localPath, const std::string& devicePath,
                   const std::string& shown) {
  ProgressDisplay progress(shown);
  return session.Run([&](int32_t port, int32_t viewMode, int32_t baud, int32_t* r) {
    Device().u_upload(nullptr, port, viewMode, baud, localPath.c_str(), devicePath.c_str(), r);
  });
}

ScratchFile::ScratchFile() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/vantrel.XXXXXX";
  // mkdtemp writes the chosen name over the X's in place; on failure m_folder stays empty, which
  // Made reports.
  if (!::mkdtemp(pattern.data())) return;
  m_folder = pattern;
  RemoveOnHardExit(m_folder);
}

ScratchFile::~ScratchFile() {
  // Without a folder there is nothing to remove; otherwise the file goes first, as rmdir takes
  // only an empty folder.
  if (m_folder.empty()) return;
  ::unlink(Path().c_str());
  ::rmdir(m_folder.c_str());
  KeepOnHardExit(m_folder);
}

VerifyOutcome VerifyUpload(Session& session, const std::string& localPath, const std::string& devicePath,
                           int32_t* result) {
  const ScratchFile copy;
  if (!copy.Made()) {
    *result = Q417_ERR_PC;
    return VerifyOutcome::kFailed;
  }
  *result = DownloadFile(session, devicePath, copy.Path(), "verify");
  if (*result != 0) return VerifyOutcome::kFailed;
  return SameContents(localPath, copy.Path()) ? VerifyOutcome::kSame : VerifyOutcome::kDiffers;
}

bool LocalIsNewer(const std::string& localPath, const DeviceEntry& entry, bool orSame) {
  uint32_t size = 0;
  uint16_t date = 0, time = 0;
  if (!LocalStamp(localPath, &size, &date, &time)) return false;
  // With the date in the high half, the number sorts by time: 5 March 2024 12:00 is 0x58656000,
  // the next midnight 0x58660000. Widening before the shift keeps high date bits out of a signed
  // int.
  const uint32_t local = (uint32_t{date} << 16) | time;
  const uint32_t device = (uint32_t{entry.date} << 16) | entry.time;
  return orSame ? local >= device : local > device;
}

bool SizeMatches(const std::string& localPath, uint32_t deviceSize) {
  struct stat st {};
  // Compared in 64 bits, a file of 4294967396 bytes does not pass for one of 100.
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
