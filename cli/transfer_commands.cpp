// get, put (one file or, with -r, a tree), backup and restore (the whole device).
#include <sys/stat.h>

#include <cstdio>

#include "cli/commands.h"
#include "cli/device_listing.h"
#include "cli/device_names.h"
#include "cli/file_transfer.h"
#include "cli/tree_transfer.h"

namespace vantrel {
namespace {

bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string LocalLastPart(const std::string& path) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const size_t slash = trimmed.rfind('/');
  return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

TreeOptions OptionsOf(const CommandLine& line) { return TreeOptions{line.excludes, line.verify}; }

ExitStatus Summarised(const char* verb, ExitStatus status, const TreeStats& stats) {
  std::printf("%s: %s\n", verb, TreeSummary(stats).c_str());
  return status;
}

ExitStatus GetOne(Session& session, const CommandLine& line) {
  const std::string& shown = line.operands[0];
  const auto devicePath = DevicePath(shown);
  if (!devicePath) return session.FailLocal("get " + shown, "the name cannot be written in CP932");
  const std::string name = LastPart(shown);
  if (name.empty() || name == "." || name == "..") return UsageError("get: " + shown + " names no file");
  std::string local = line.operands.size() > 1 ? line.operands[1] : name;
  if (IsFolder(local)) local += (local.back() == '/' ? "" : "/") + name;
  if (ExitStatus status = session.Open(); status != kExitOk) return status;
  const int32_t result = DownloadFile(session, *devicePath, local, shown);
  if (result != 0) return session.Fail("get " + shown, result, DeviceOperation::kDownload);
  if (!line.verify) return kExitOk;
  std::vector<DeviceEntry> entries;
  std::string problem;
  const int32_t listed = ListDevice(session, *devicePath, entries, nullptr, &problem);
  if (listed != 0) return session.Fail("get " + shown + ": verify", listed, DeviceOperation::kDirectory, problem);
  if (entries.size() != 1 || !SizeMatches(local, entries[0].size)) {
    return session.VerifyFailed("get " + shown, local + " does not have the device's size");
  }
  return kExitOk;
}

ExitStatus PutOne(Session& session, const CommandLine& line) {
  const std::string& local = line.operands[0];
  struct stat st {};
  if (::stat(local.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return session.FailLocal("put " + local, local + " is not a file that can be read");
  std::string shown = line.operands.size() > 1 ? line.operands[1] : LocalLastPart(local);
  if (shown.empty()) return UsageError("put: an empty DEVICE name");
  if (shown.back() == '/' || shown.back() == '\\') shown += LocalLastPart(local);
  const auto devicePath = DevicePath(shown);
  if (!devicePath) return session.FailLocal("put " + shown, "the name cannot be written in CP932");
  if (ExitStatus status = session.Open(); status != kExitOk) return status;
  const int32_t result = UploadFile(session, local, *devicePath, shown);
  if (result != 0) return session.Fail("put " + local, result, DeviceOperation::kUpload);
  if (!line.verify) return kExitOk;
  int32_t readBack = 0;
  switch (VerifyUpload(session, local, *devicePath, &readBack)) {
    case VerifyOutcome::Same: return kExitOk;
    case VerifyOutcome::Failed: return session.Fail("put " + local + ": verify", readBack, DeviceOperation::kDownload);
    case VerifyOutcome::Differs: break;
  }
  return session.VerifyFailed("put " + local, "the device's copy differs");
}

}  // namespace

ExitStatus RunGet(Session& session, const CommandLine& line) {
  if (!line.recursive) return GetOne(session, line);
  const std::string& deviceDir = line.operands[0];
  std::string local = line.operands.size() > 1 ? line.operands[1] : LastPart(deviceDir);
  // A root, "." or ".." names no folder of its own: the tree comes into the current one.
  if (local.empty() || local == "." || local == "..") local = ".";
  TreeStats stats;
  return Summarised("get", DownloadTree(session, deviceDir, local, OptionsOf(line), stats), stats);
}

ExitStatus RunPut(Session& session, const CommandLine& line) {
  if (!line.recursive) return PutOne(session, line);
  const std::string& local = line.operands[0];
  const std::string deviceDir = line.operands.size() > 1 ? line.operands[1] : LocalLastPart(local);
  TreeStats stats;
  return Summarised("put", UploadTree(session, local, deviceDir, OptionsOf(line), stats), stats);
}

ExitStatus RunBackup(Session& session, const CommandLine& line) {
  TreeStats stats;
  return Summarised("backup", DownloadTree(session, "\\", line.operands[0], OptionsOf(line), stats), stats);
}

ExitStatus RunRestore(Session& session, const CommandLine& line) {
  TreeStats stats;
  return Summarised("restore", UploadTree(session, line.operands[0], "\\", OptionsOf(line), stats), stats);
}

}  // namespace vantrel
