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

enum class VerifyOutcome { Same, Differs, Failed };

// Reads the device's copy back into a temporary folder and compares it byte for byte with
// localPath. Failed: *result holds the code of the read-back (or -16 for the PC side).
VerifyOutcome VerifyUpload(Session& session, const std::string& localPath, const std::string& devicePath,
                           int32_t* result);
// Whether localPath has the size the device listed for it.
bool SizeMatches(const std::string& localPath, uint32_t deviceSize);

// Whether the PC file at localPath already is the device's file: a regular file of the same
// size with the same DOS date and time.
bool UpToDate(const std::string& localPath, const DeviceEntry& entry);

}  // namespace vantrel
