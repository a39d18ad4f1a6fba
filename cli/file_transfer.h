// One file between the PC and the device, with progress, and the checks of --verify.
#pragma once

#include <cstdint>
#include <string>

#include "cli/device_listing.h"
#include "cli/session.h"

namespace vantrel {

// The library's result code. devicePath is CP932; shown names the file in progress lines.
int32_t DownloadFile(Session& session, const std::string& devicePath, const std::string& localPath,
                     const std::string& shown);
int32_t UploadFile(Session& session, const std::string& localPath, const std::string& devicePath,
                   const std::string& shown);

enum class VerifyOutcome { kSame, kDiffers, kFailed };

// Reads the device's copy back into a temporary folder and compares it byte for byte with
// localPath. Failed: *result holds the code of the read-back (or -16 for the PC side).
VerifyOutcome VerifyUpload(Session& session, const std::string& localPath, const std::string& devicePath,
                           int32_t* result);
// Whether localPath has the size the device listed for it.
bool SizeMatches(const std::string& localPath, uint32_t deviceSize);

// A file in a private temporary folder of its own (mode 0700, under $TMPDIR), removed with
// the object: a download on its way to standard output, standard input on its way up.
class ScratchFile {
 public:
  ScratchFile();
  ~ScratchFile();
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  bool Made() const { return !m_folder.empty(); }
  std::string Path() const { return m_folder + "/data"; }

 private:
  std::string m_folder;
};

// Whether the PC file's DOS date and time are later than the device entry's (orSame: or the
// same), as -u compares them; false when localPath is no regular file.
bool LocalIsNewer(const std::string& localPath, const DeviceEntry& entry, bool orSame);

// Whether the PC file at localPath already is the device's file: a regular file of the same
// size with the same DOS date and time.
bool UpToDate(const std::string& localPath, const DeviceEntry& entry);

}  // namespace vantrel
