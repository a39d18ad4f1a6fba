#include "cli/tree_transfer.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "cli/device_listing.h"
#include "cli/device_names.h"
#include "cli/file_transfer.h"
#include "cli/name_escaping.h"
#include "common/cp932.h"
#include "q417tov32.h"

namespace vantrel {
namespace {

// A failure of one file leaves the rest of the tree to do; a broken link or Ctrl-C does not.
bool StopsTheWalk(int32_t code) {
  return code == Q417_ERR_COMM || code == Q417_CANCELLED || code == Q417_TIMEOUT || code == Q417_BUSY;
}

std::string JoinLocal(const std::string& parent, const std::string& child) {
  if (parent.empty()) return child;
  return parent.back() == '/' ? parent + child : parent + "/" + child;
}

std::string JoinRelative(const std::string& parent, const std::string& child) {
  return parent.empty() ? child : parent + "/" + child;
}

// DOS names compare without regard to ASCII case.
bool SameDeviceName(const std::string& a, const std::string& b) { return FoldedName(a) == FoldedName(b); }

// A device name that would step out of the target folder or is no name on the PC (control
// characters in a file name would reach every terminal that lists the folder).
bool UnsafeLocalName(const std::string& name) {
  return name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos || NeedsEscaping(name);
}

class TreeWalk {
 public:
  TreeWalk(Session& session, const TreeOptions& options, TreeStats& stats, DeviceOperation operation)
      : m_session(session), m_options(options), m_stats(stats), m_operation(operation) {}

  ExitStatus Status() const { return m_status; }

  // Records a failure: the first one decides the exit status. operation: the command's, unless
  // another command failed on the way (a listing, a new directory).
  void Failure(const std::string& what, int32_t code, const std::string& cause = {},
               std::optional<DeviceOperation> operation = {}) {
    const ExitStatus status = m_session.Fail(what, code, operation.value_or(m_operation), cause);
    if (m_status == kExitOk) m_status = status;
    ++m_stats.failed;
    if (StopsTheWalk(code)) m_stopped = true;
  }

  void Download(const std::string& deviceDir, const std::string& shownDir, const std::string& localDir,
                const std::string& relative) {
    if (!MakeLocalFolder(localDir)) return;
    std::vector<DeviceEntry> entries;
    std::string problem;
    const int32_t listed = ListDevice(m_session, EntriesOf(deviceDir), entries, nullptr, &problem);
    if (listed != 0) return Failure("ls " + ShownDir(shownDir), listed, problem, DeviceOperation::kDirectory);
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    for (const DeviceEntry& entry : entries) {
      if (m_stopped) return;
      if (entry.IsSelfOrParent()) continue;
      const std::string name = ShownName(entry.name);
      const std::string rel = JoinRelative(relative, name);
      const std::string shown = JoinDevice(shownDir, name);
      if (Excluded(m_options.excludes, rel)) {
        ++m_stats.excluded;
        continue;
      }
      // Undecodable bytes all become the same replacement character: two such names would
      // meet in one PC file.
      if (UnsafeLocalName(name) || !Decodable(entry.name)) {
        Failure("get " + shown, Q417_ERR_PC, "the device's name cannot name a PC file");
        continue;
      }
      const std::string devicePath = JoinCp932(deviceDir, entry.name);
      const std::string localPath = JoinLocal(localDir, name);
      if (entry.IsDirectory()) {
        Download(devicePath, shown, localPath, rel);
        continue;
      }
      if (UpToDate(localPath, entry)) {
        ++m_stats.upToDate;
        continue;
      }
      const int32_t result = DownloadFile(m_session, devicePath, localPath, shown);
      if (result != 0) {
        Failure("get " + shown, result);
        continue;
      }
      if (m_options.verify && !SizeMatches(localPath, entry.size)) {
        Mismatch("get " + shown, localPath + " does not have the device's size");
        continue;
      }
      ++m_stats.transferred;
      m_stats.bytes += entry.size;
    }
  }

  void Upload(const std::string& localDir, const std::string& deviceDir, const std::string& shownDir,
              const std::string& relative, bool mayBeMissing) {
    std::vector<DeviceEntry> entries;
    std::string problem;
    const int32_t listed = ListDevice(m_session, EntriesOf(deviceDir), entries, nullptr, &problem);
    if (listed != 0) {
      // A directory that is not there yet is made, then filled.
      if (!mayBeMissing || (listed != 2 && listed != 3))
        return Failure("ls " + ShownDir(shownDir), listed, problem, DeviceOperation::kDirectory);
      if (!MakeDeviceFolder(deviceDir, shownDir)) return;
      entries.clear();
    }
    std::vector<std::string> names;
    if (!ReadLocalFolder(localDir, names)) return;
    for (const std::string& name : names) {
      if (m_stopped) return;
      const std::string rel = JoinRelative(relative, name);
      const std::string shown = JoinDevice(shownDir, name);
      const std::string localPath = JoinLocal(localDir, name);
      if (Excluded(m_options.excludes, rel)) {
        ++m_stats.excluded;
        continue;
      }
      struct stat st {};
      if (::lstat(localPath.c_str(), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) continue;
      // An unfinished download (its process was killed) is nobody's file to restore.
      if (S_ISREG(st.st_mode) && q417_is_partial_download(name.c_str())) continue;
      const auto deviceName = q417::Utf8ToCp932(name);
      if (!deviceName) {
        Failure("put " + localPath, Q417_ERR_PC, "the name cannot be written in CP932");
        continue;
      }
      const std::string devicePath = JoinCp932(deviceDir, *deviceName);
      const auto onDevice = std::find_if(entries.begin(), entries.end(),
                                         [&](const DeviceEntry& e) { return SameDeviceName(e.name, *deviceName); });
      if (S_ISDIR(st.st_mode)) {
        if (onDevice == entries.end() && !MakeDeviceFolder(devicePath, shown)) continue;
        Upload(localPath, devicePath, shown, rel, false);
        continue;
      }
      if (onDevice != entries.end() && !onDevice->IsDirectory() && UpToDate(localPath, *onDevice)) {
        ++m_stats.upToDate;
        continue;
      }
      const int32_t result = UploadFile(m_session, localPath, devicePath, shown);
      if (result != 0) {
        Failure("put " + localPath, result);
        continue;
      }
      if (m_options.verify) {
        int32_t readBack = 0;
        const VerifyOutcome outcome = VerifyUpload(m_session, localPath, devicePath, &readBack);
        if (outcome == VerifyOutcome::Failed) {
          Failure("put " + localPath + ": verify", readBack);
          continue;
        }
        if (outcome == VerifyOutcome::Differs) {
          Mismatch("put " + localPath, "the device's copy differs");
          continue;
        }
      }
      ++m_stats.transferred;
      m_stats.bytes += st.st_size;
    }
  }

 private:
  static std::string ShownDir(const std::string& shownDir) { return shownDir.empty() ? "\\" : shownDir; }

  void Mismatch(const std::string& what, const std::string& cause) {
    const ExitStatus status = m_session.VerifyFailed(what, cause);
    if (m_status == kExitOk) m_status = status;
    ++m_stats.failed;
  }

  bool MakeLocalFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0777) == 0 || errno == EEXIST) {
      struct stat st {};
      if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
      Failure("get " + path, Q417_ERR_PC, path + " is not a folder");
      return false;
    }
    Failure("get " + path, Q417_ERR_PC, std::string("cannot make ") + path + ": " + std::strerror(errno));
    return false;
  }

  bool MakeDeviceFolder(const std::string& devicePath, const std::string& shown) {
    const int32_t result = m_session.Run([&](int32_t port, int32_t viewMode, int32_t baud, int32_t* r) {
      u_mkdir(nullptr, port, viewMode, baud, devicePath.c_str(), r);
    });
    if (result == 0) return true;
    Failure("mkdir " + shown, result, {}, DeviceOperation::kMakeDir);
    return false;
  }

  bool ReadLocalFolder(const std::string& path, std::vector<std::string>& names) {
    DIR* dir = ::opendir(path.c_str());
    if (!dir) {
      Failure("put " + path, Q417_ERR_PC, std::string("cannot read ") + path + ": " + std::strerror(errno));
      return false;
    }
    while (const dirent* d = ::readdir(dir)) {
      const std::string name = d->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return true;
  }

  Session& m_session;
  const TreeOptions& m_options;
  TreeStats& m_stats;
  DeviceOperation m_operation;
  ExitStatus m_status = kExitOk;
  bool m_stopped = false;
};

std::string DeviceRootOrPath(const std::string& utf8) { return utf8.empty() ? std::string("\\") : utf8; }

}  // namespace

bool Excluded(const std::vector<std::string>& patterns, const std::string& relativePath) {
  const size_t slash = relativePath.rfind('/');
  const std::string name = slash == std::string::npos ? relativePath : relativePath.substr(slash + 1);
  for (const std::string& pattern : patterns) {
    if (::fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) == 0) return true;
    if (::fnmatch(pattern.c_str(), relativePath.c_str(), FNM_CASEFOLD | FNM_PATHNAME) == 0) return true;
  }
  return false;
}

std::string TreeSummary(const TreeStats& stats) {
  std::string text = std::to_string(stats.transferred) + " transferred (" + std::to_string(stats.bytes) + " bytes), " +
                     std::to_string(stats.upToDate) + " up to date, " + std::to_string(stats.excluded) + " excluded";
  if (stats.failed) text += ", " + std::to_string(stats.failed) + " failed";
  return text;
}

ExitStatus DownloadTree(Session& session, const std::string& deviceDir, const std::string& localDir,
                        const TreeOptions& options, TreeStats& stats) {
  const std::string shown = DeviceRootOrPath(deviceDir);
  const auto path = DevicePath(shown);
  if (!path) return session.FailLocal("get " + shown, "the name cannot be written in CP932");
  if (ExitStatus status = session.Open(); status != kExitOk) return status;
  TreeWalk walk(session, options, stats, DeviceOperation::kDownload);
  walk.Download(*path, shown == "\\" ? std::string() : shown, localDir, {});
  return walk.Status();
}

ExitStatus UploadTree(Session& session, const std::string& localDir, const std::string& deviceDir,
                      const TreeOptions& options, TreeStats& stats) {
  const std::string shown = DeviceRootOrPath(deviceDir);
  const auto path = DevicePath(shown);
  if (!path) return session.FailLocal("put " + shown, "the name cannot be written in CP932");
  struct stat st {};
  if (::stat(localDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return session.FailLocal("put " + localDir, localDir + " is not a folder");
  if (ExitStatus status = session.Open(); status != kExitOk) return status;
  TreeWalk walk(session, options, stats, DeviceOperation::kUpload);
  walk.Upload(localDir, *path, shown == "\\" ? std::string() : shown, {}, shown != "\\");
  return walk.Status();
}

}  // namespace vantrel
