#include "cli/tree_transfer.h"

#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>

#include "cli/device_calls.h"
#include "cli/device_errors.h"
#include "cli/device_listing.h"
#include "cli/device_name_choice.h"
#include "cli/device_names.h"
#include "cli/device_removal.h"
#include "cli/dos_short_names.h"
#include "cli/file_transfer.h"
#include "cli/listing_bounds.h"
#include "cli/local_files.h"
#include "cli/name_escaping.h"
#include "common/cp932.h"
#include "q417tov32.h"

namespace vantrel {
namespace {

// The name in a PC folder that a device file's copy has: its own, else one that differs
// only in case (a file restored from LongName.txt comes back as LONGNAME.TXT), so a backup
// keeps one copy of each device file.
std::string LocalNameFor(const std::vector<std::string>& localNames, const std::string& deviceName) {
  if (std::find(localNames.begin(), localNames.end(), deviceName) != localNames.end()) return deviceName;
  const std::string folded = AsciiUpper(deviceName);
  for (const std::string& name : localNames)
    if (AsciiUpper(name) == folded) return name;
  return deviceName;
}

std::string JoinRelative(const std::string& parent, const std::string& child) {
  return parent.empty() ? child : parent + "/" + child;
}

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
    // A failure of one file leaves the rest of the tree to do; a broken link or Ctrl-C does not.
    if (StopsFurtherCommands(code)) m_stopped = true;
  }

  void Download(const std::string& deviceDir, const std::string& shownDir, const std::string& localDir,
                const std::string& relative, int depth = 0) {
    if (depth > kMaxTreeDepth) return Failure("get " + ShownDir(shownDir), Q417_ERR_PC, "the tree is deeper than DOS paths go");
    if (!MakeLocalFolder(localDir)) return;
    std::vector<DeviceEntry> entries;
    std::string problem;
    const int32_t listed = ListDevice(m_session, EntriesOf(deviceDir), entries, nullptr, &problem);
    if (listed != 0) return Failure("ls " + ShownDir(shownDir), listed, problem, DeviceOperation::kDirectory);
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    const std::vector<std::string> localNames = SortedNamesIn(localDir);
    std::vector<std::string> kept;  // the local names that a device entry has
    for (const DeviceEntry& entry : entries) {
      if (m_stopped) return;
      if (entry.IsSelfOrParent()) continue;
      const std::string name = ShownName(entry.name);
      const std::string rel = JoinRelative(relative, name);
      const std::string shown = JoinDevice(shownDir, name);
      if (Excluded(m_options.excludes, rel)) {
        Tell("exclude", shown, false);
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
      const std::string localName = LocalNameFor(localNames, name);
      kept.push_back(localName);
      const std::string localPath = JoinLocal(localDir, localName);
      if (entry.IsDirectory()) {
        Download(devicePath, shown, localPath, rel, depth + 1);
        continue;
      }
      if (UpToDate(localPath, entry)) {
        Tell("up to date", shown, false);
        ++m_stats.upToDate;
        continue;
      }
      if (Tell("copy", shown, true)) {
        ++m_stats.transferred;
        m_stats.bytes += entry.size;
        continue;
      }
      const int32_t result = DownloadFile(m_session, devicePath, localPath, shown);
      if (result != 0) {
        Failure("get " + shown, result, DeviceErrorHint(m_session, result, DeviceOperation::kDownload, devicePath, shown));
        continue;
      }
      if (m_options.verify && !SizeMatches(localPath, entry.size)) {
        Mismatch("get " + shown, localPath + " does not have the device's size");
        continue;
      }
      ++m_stats.transferred;
      m_stats.bytes += entry.size;
    }
    if (!m_options.mirror) return;
    for (const std::string& name : localNames) {
      const std::string rel = JoinRelative(relative, name);
      if (std::find(kept.begin(), kept.end(), name) != kept.end() || Excluded(m_options.excludes, rel) ||
          q417_is_partial_download(name.c_str()))
        continue;
      m_localExtras.push_back(JoinLocal(localDir, name));
    }
  }

  void Upload(const std::string& localDir, const std::string& deviceDir, const std::string& shownDir,
              const std::string& relative, bool mayBeMissing, int depth = 0) {
    if (depth > kMaxTreeDepth) return Failure("put " + localDir, Q417_ERR_PC, "the tree is deeper than DOS paths go");
    std::vector<DeviceEntry> entries;
    std::string problem;
    const int32_t listed = ListDevice(m_session, EntriesOf(deviceDir), entries, nullptr, &problem);
    if (listed != 0) {
      // A directory that is not there yet is made, then filled.
      if (!mayBeMissing || (listed != kDosNotFound && listed != kDosPathNotFound))
        return Failure("ls " + ShownDir(shownDir), listed, problem, DeviceOperation::kDirectory);
      if (!MakeDeviceFolder(deviceDir, shownDir)) return;
      entries.clear();
    }
    std::vector<const DeviceEntry*> kept;  // the device entries that a PC name has
    std::vector<std::string> names;
    if (!ReadLocalFolder(localDir, names)) return;
    const std::vector<LocalItem> items = PlanUploads(localDir, relative, names, entries);
    for (const LocalItem& item : items) {
      if (m_stopped) return;
      const std::string rel = JoinRelative(relative, item.name);
      const std::string localPath = JoinLocal(localDir, item.name);
      if (item.excluded) {
        Tell("exclude", localPath, false);
        ++m_stats.excluded;
        continue;
      }
      if (item.choice.name.empty()) {
        Failure("put " + localPath, Q417_ERR_PC, item.choice.problem);
        continue;
      }
      const std::string shown = JoinDevice(shownDir, ShownName(item.choice.name));
      const std::string devicePath = JoinCp932(deviceDir, item.choice.name);
      const DeviceEntry* onDevice = item.choice.existing;
      kept.push_back(onDevice);
      const struct stat& st = item.st;
      // A short name is told where it is first given out.
      const auto tellShortName = [&] {
        if (item.choice.shortened && !m_options.quiet) std::printf("%s -> %s\n", EscapedText(localPath).c_str(), EscapedText(shown).c_str());
      };
      if (S_ISDIR(st.st_mode)) {
        if (!onDevice) tellShortName();
        // A dry run finds it missing below, and says it would make it there.
        if (!onDevice && !m_options.dryRun && !MakeDeviceFolder(devicePath, shown)) continue;
        Upload(localPath, devicePath, shown, rel, !onDevice, depth + 1);
        continue;
      }
      if (onDevice && !onDevice->IsDirectory() && UpToDate(localPath, *onDevice)) {
        Tell("up to date", shown, false);
        ++m_stats.upToDate;
        continue;
      }
      tellShortName();
      if (Tell("copy", shown, true)) {
        ++m_stats.transferred;
        m_stats.bytes += st.st_size;
        continue;
      }
      const int32_t result = UploadFile(m_session, localPath, devicePath, shown);
      if (result != 0) {
        Failure("put " + localPath, result, DeviceErrorHint(m_session, result, DeviceOperation::kUpload, devicePath, shown));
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
    if (!m_options.mirror) return;
    for (const DeviceEntry& entry : entries) {
      if (entry.IsSelfOrParent() || std::find(kept.begin(), kept.end(), &entry) != kept.end() ||
          Excluded(m_options.excludes, JoinRelative(relative, ShownName(entry.name))))
        continue;
      m_deviceExtras.push_back({JoinCp932(deviceDir, entry.name), JoinDevice(shownDir, ShownName(entry.name)),
                                entry.IsDirectory()});
    }
  }

  // --delete, once everything else was done without a failure: what the source no longer has.
  void RemoveExtras() {
    if (!m_options.mirror || m_status != kExitOk || m_stopped) return;
    for (const std::string& path : m_localExtras) {
      if (Tell("delete", path, true)) {
        ++m_stats.deleted;
        continue;
      }
      std::error_code failed;
      std::filesystem::remove_all(path, failed);  // a link goes, not what it names
      if (failed) {
        Failure("delete " + path, Q417_ERR_PC, "cannot remove " + path + ": " + failed.message());
        continue;
      }
      ++m_stats.deleted;
    }
    for (const DeviceExtra& extra : m_deviceExtras) {
      if (m_stopped) return;
      if (Tell("delete", extra.shown, true)) {
        ++m_stats.deleted;
        continue;
      }
      const ExitStatus status = extra.directory ? RemoveDeviceTree(m_session, extra.path, extra.shown)
                                                : CallOnPath(m_session, "rm " + extra.shown, DeviceOperation::kDeleteFile,
                                                             &u_del, extra.path, extra.shown);
      if (status == kExitOk) {
        ++m_stats.deleted;
        continue;
      }
      if (m_status == kExitOk) m_status = status;
      ++m_stats.failed;
      if (StopsFurtherNames(m_session, status)) m_stopped = true;
    }
  }

 private:
  struct LocalItem {
    std::string name;
    struct stat st {};
    bool excluded = false;
    NameChoice choice;
  };

  // The device name of every file and folder to send, in the order of names. Names that are
  // 8.3 are given out first, so a short name made for a longer one never takes one of them.
  std::vector<LocalItem> PlanUploads(const std::string& localDir, const std::string& relative,
                                     const std::vector<std::string>& names, const std::vector<DeviceEntry>& entries) const {
    std::vector<LocalItem> items;
    for (const std::string& name : names) {
      LocalItem item;
      item.name = name;
      if (Excluded(m_options.excludes, JoinRelative(relative, name))) {
        item.excluded = true;
        items.push_back(std::move(item));
        continue;
      }
      const std::string localPath = JoinLocal(localDir, name);
      if (::lstat(localPath.c_str(), &item.st) != 0 || !(S_ISREG(item.st.st_mode) || S_ISDIR(item.st.st_mode))) continue;
      // An unfinished download (its process was killed) is nobody's file to restore.
      if (S_ISREG(item.st.st_mode) && q417_is_partial_download(name.c_str())) continue;
      items.push_back(std::move(item));
    }
    DirectoryNames given{entries, {}};
    for (const bool dosNames : {true, false}) {
      for (LocalItem& item : items) {
        if (item.excluded) continue;
        // A name CP932 cannot write is refused in the first round; it takes no name.
        const auto cp932 = q417::Utf8ToCp932(item.name);
        if ((!cp932 || IsDosName(*cp932)) != dosNames) continue;
        item.choice = ChooseDeviceName(item.name, JoinLocal(localDir, item.name), S_ISDIR(item.st.st_mode),
                                       m_options.shortNames, given);
      }
    }
    return items;
  }

  static std::string ShownDir(const std::string& shownDir) { return shownDir.empty() ? "\\" : shownDir; }

  // The line of -v and --dry-run: "copy NAME", or "would copy NAME" in a dry run. changes:
  // the action would change something (told in a dry run even without -v). True in a dry run
  // for a change, which is then not made.
  bool Tell(const char* action, const std::string& name, bool changes) const {
    const bool dry = m_options.dryRun && changes;
    if (m_options.verbose || dry) std::printf("%s%s %s\n", dry ? "would " : "", action, EscapedText(name).c_str());
    return dry;
  }

  void Mismatch(const std::string& what, const std::string& cause) {
    const ExitStatus status = m_session.VerifyFailed(what, cause);
    if (m_status == kExitOk) m_status = status;
    ++m_stats.failed;
  }

  bool MakeLocalFolder(const std::string& path) {
    if (m_options.dryRun) return true;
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
    if (Tell("mkdir", shown, true)) return true;
    const int32_t result = m_session.Run([&](int32_t port, int32_t viewMode, int32_t baud, int32_t* r) {
      Device().u_mkdir(nullptr, port, viewMode, baud, devicePath.c_str(), r);
    });
    if (result == 0) return true;
    Failure("mkdir " + shown, result, {}, DeviceOperation::kMakeDir);
    return false;
  }

  bool ReadLocalFolder(const std::string& path, std::vector<std::string>& names) {
    int error = 0;
    names = SortedNamesIn(path, &error);
    if (error == 0) return true;
    Failure("put " + path, Q417_ERR_PC, std::string("cannot read ") + path + ": " + std::strerror(error));
    return false;
  }

  Session& m_session;
  const TreeOptions& m_options;
  TreeStats& m_stats;
  DeviceOperation m_operation;
  ExitStatus m_status = kExitOk;
  bool m_stopped = false;
  struct DeviceExtra {
    std::string path;  // CP932
    std::string shown;
    bool directory;
  };
  std::vector<std::string> m_localExtras;
  std::vector<DeviceExtra> m_deviceExtras;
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
  if (stats.deleted) text += ", " + std::to_string(stats.deleted) + " deleted";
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
  walk.RemoveExtras();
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
  walk.RemoveExtras();
  return walk.Status();
}

}  // namespace vantrel
