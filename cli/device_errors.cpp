/*
 * Puts device error codes into words: DosErrorMeaning gives a fixed phrase, DeviceErrorHint advice
 * that depends on the operation. Some codes are ambiguous, so the hint may look at the device
 * through the session to tell the cases apart. An empty string means there is nothing to say.
 */
#include "cli/device_errors.h"

#include "cli/device_listing.h"

namespace vantrel {
namespace {

struct Meaning {
  int32_t code;
  const char* text;
};

constexpr Meaning kMeanings[] = {
    {kDosNotFound, "not found"},
    {kDosPathNotFound, "path not found"},
    {kDosAccessDenied, "access denied"},
    {kDosInvalidData, "invalid data"},
    {kDosCurrentDirectory, "it is the current directory"},
    {kDosDiskFull, "disk full"},
    {kDosFileExists, "file exists"},
};

// Gives the advice that fits if shown turns out to be a directory; it does not check that itself.
// Empty for operations without such advice.
std::string DirectoryHint(DeviceOperation operation, const std::string& shown) {
  using enum DeviceOperation;
  switch (operation) {
    case kDeleteFile:
      return shown + " is a directory: use rm -r to remove it with all it holds, or rmdir for an empty one";
    case kDownload:
      return shown + " is a directory: use -r (get -r " + shown + ")";
    case kUpload:
      return shown + " is a directory: use -r for a folder, or " + shown + "/ to put the file inside it";
    case kCopyFile:
      return shown + " is a directory: cp copies files";
    default:
      return {};
  }
}

}  // namespace

std::string DosErrorMeaning(int32_t code) {
  for (const Meaning& m : kMeanings)
    if (m.code == code) return m.text;
  return {};
}

// shown goes into the messages, devicePath into the lookups. The PathNotFound case calls this
// function again at most once, since the NotFound case returns directly.
std::string DeviceErrorHint(Session& session, int32_t code, DeviceOperation operation, const std::string& devicePath,
                            const std::string& shown) {
  using enum DeviceOperation;
  switch (code) {
    case kDosNotFound:
      return "no " + shown + " on the device (ls shows what is there)";
    case kDosPathNotFound:
      // The device says so for a file missing from a directory that is there, too.
      if (!session.Cancelled() && ParentIsThere(session, devicePath))
        return DeviceErrorHint(session, kDosNotFound, operation, devicePath, shown);
      return "a directory on the way to " + shown +
             " is missing, or a name is not 8.3 (at most 8 characters, a dot, at most 3)";
    case kDosDiskFull:
      return "the device's disk has no room left: remove files with rm (ls -l shows the bytes free)";
    case kDosFileExists:
      return shown + " is there already: remove it first (rm " + shown + ") to overwrite it";
    case kDosCurrentDirectory:
      return "cd to another directory first";
    case kDosAccessDenied:
      // These three operations have one explanation each and return without a lookup.
      if (operation == kMakeDir) return shown + " exists already";
      if (operation == kRemoveDir) return shown + " is not empty, or is the root";
      if (operation == kRename) return "a directory moves only within its own directory";
      // After a cancel no further lookup is started, and without it the cause stays open, so no
      // hint is given.
      if (session.Cancelled()) return {};
      // The text is tested before IsDeviceDirectory, so the lookup is skipped when it could not
      // lead to a hint.
      if (std::string hint = DirectoryHint(operation, shown); !hint.empty() && IsDeviceDirectory(session, devicePath))
        return hint;
      return operation == kDeleteFile || operation == kUpload ? shown + " may be read-only" : std::string();
    default:
      return {};
  }
}

}  // namespace vantrel
