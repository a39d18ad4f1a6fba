#include "cli/tree_transfer.h"

#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <optional>
#include <set>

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
#include "cli/names_file.h"
#include "cli/tree_progress.h"
#include "common/cp932.h"
#include "common/dos_time.h"
#include "common/pc_cause.h"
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

// The listings of a counting walk, which the walk that transfers then takes instead of asking
// the device again. Key: the directory's CP932 path.
using Listings = std::map<std::string, std::vector<DeviceEntry>>;

class TreeWalk {
 public:
  TreeWalk(Session& session, const TreeOptions& options, TreeStats& stats, DeviceOperation operation)
      : m_session(session), m_options(options), m_stats(stats), m_operation(operation) {}

  // A counting walk: a silent dry run whose stats are the totals of the run to come; it keeps
  // its listings in listings.
  void Counting(Listings& listings) {
    m_counting = true;
    m_listings = &listings;
  }
  // A walk that takes the counting walk's listings and shows progress.
  void Showing(Listings& listings, TreeProgress& progress) {
    m_listings = &listings;
    m_progress = &progress;
  }

  ExitStatus Status() const { return m_status; }

  // Records a failure: the first one decides the exit status. operation: the command's, unless
  // another command failed on the way (a listing, a new directory).
  void Failure(const std::string& what, int32_t code, const std::string& cause = {},
               std::optional<DeviceOperation> operation = {}) {
    // The walk that transfers meets the same failure and tells it.
    if (m_counting) {
      m_stopped = true;
      return;
    }
    if (m_progress) m_progress->Clear();
    const ExitStatus status = m_session.Fail(what, code, operation.value_or(m_operation), cause);
    if (m_status == kExitOk) m_status = status;
    if (code == Q417_CANCELLED) m_stats.cancelled = true;
    else ++m_stats.failed;
    // A failure of one file leaves the rest of the tree to do; a broken link or Ctrl-C does not.
    if (StopsFurtherCommands(code)) m_stopped = true;
  }

  void Download(const std::string& deviceDir, const std::string& shownDir, const std::string& localDir,
                const std::string& relative, const std::string& localRelative, int depth = 0) {
    if (depth > kMaxTreeDepth)
      return Failure("get " + ShownDir(shownDir), Q417_ERR_PC, "the tree is deeper than DOS paths go");
    if (!MakeLocalFolder(localDir)) return;
    std::vector<DeviceEntry> entries;
    std::string problem;
    const int32_t listed = Listing(deviceDir, entries, problem);
    if (listed != 0) return Failure("ls " + ShownDir(shownDir), listed, problem, DeviceOperation::kDirectory);
    if (m_names) m_names->Walked(true, relative);
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    const std::vector<std::string> localNames = SortedNamesIn(localDir);
    std::vector<std::string> kept;  // the local names that a device entry has
    std::vector<PlannedDownload> planned = PlanDownloads(entries, localNames, localDir, relative, localRelative);
    for (const PlannedDownload& item : planned) {
      if (m_stopped) return;
      const DeviceEntry& entry = *item.entry;
      const std::string name = ShownName(entry.name);
      const std::string rel = JoinRelative(relative, name);
      const std::string shown = JoinDevice(shownDir, name);
      if (Excluded(m_options.excludes, rel)) {
        Tell("exclude", shown, false);
        ++m_stats.excluded;
        if (item.record) m_names->Keep(*item.record);
        continue;
      }
      // Undecodable bytes all become the same replacement character: two such names would
      // meet in one PC file.
      if (UnsafeLocalName(name) || !Decodable(entry.name) ||
          (localRelative.empty() && m_names && IsNamesFileName(name))) {
        Failure("get " + shown, Q417_ERR_PC, "the device's name cannot name a PC file");
        continue;
      }
      const std::string devicePath = JoinCp932(deviceDir, entry.name);
      const std::string& localName = item.localName;
      kept.push_back(localName);
      const std::string localPath = JoinLocal(localDir, localName);
      const std::string localRel = JoinRelative(localRelative, localName);
      const NamesRecord done{entry.IsDirectory(),
                             rel,
                             localRel,
                             entry.IsDirectory() ? 0 : entry.size,
                             entry.IsDirectory() ? uint16_t(0) : entry.date,
                             entry.IsDirectory() ? uint16_t(0) : entry.time};
      if (entry.IsDirectory()) {
        if (m_names) m_names->Set(done);
        Download(devicePath, shown, localPath, rel, localRel, depth + 1);
        continue;
      }
      if (UpToDate(localPath, entry)) {
        Tell("up to date", shown, false);
        ++m_stats.upToDate;
        if (m_names) m_names->Set(done);
        continue;
      }
      if (item.record && !m_options.force) {
        const bool pcChanged = !LocalMatches(localPath, *item.record);
        const bool deviceChanged = !EntryMatches(entry, *item.record);
        if (pcChanged && IsRegularFile(localPath)) {
          m_names->Keep(*item.record);
          if (deviceChanged) Conflict(shown, "the device's");
          else Skip(shown, "changed on the PC only; restore sends it");
          continue;
        }
      }
      if (Tell("copy", shown, true)) {
        ++m_stats.transferred;
        m_stats.bytes += entry.size;
        continue;
      }
      if (m_progress) m_progress->FileStarts(entry.size);
      const int32_t result = DownloadFile(m_session, devicePath, localPath, shown);
      if (m_progress) m_progress->FileEnds();
      if (result != 0) {
        if (item.record) m_names->Keep(*item.record);
        Failure("get " + shown, result,
                DeviceErrorHint(m_session, result, DeviceOperation::kDownload, devicePath, shown));
        continue;
      }
      if (m_options.verify && !SizeMatches(localPath, entry.size)) {
        Mismatch("get " + shown, localPath + " does not have the device's size");
        continue;
      }
      if (m_names) m_names->Set(done);
      Log("copy " + EscapedText(shown));
      ++m_stats.transferred;
      m_stats.bytes += entry.size;
    }
    if (!m_options.mirror) return;
    for (const std::string& name : localNames) {
      const std::string rel = JoinRelative(relative, name);
      if (std::find(kept.begin(), kept.end(), name) != kept.end() || Excluded(m_options.excludes, rel) ||
          q417_is_partial_download(name.c_str()) || (localRelative.empty() && m_names && IsNamesFileName(name)))
        continue;
      m_localExtras.push_back(JoinLocal(localDir, name));
    }
  }

  void Upload(const std::string& localDir, const std::string& deviceDir, const std::string& shownDir,
              const std::string& relative, const std::string& deviceRelative, bool mayBeMissing, int depth = 0) {
    if (depth > kMaxTreeDepth) return Failure("put " + localDir, Q417_ERR_PC, "the tree is deeper than DOS paths go");
    std::vector<DeviceEntry> entries;
    std::string problem;
    const int32_t listed = Listing(deviceDir, entries, problem);
    if (listed != 0) {
      // A directory that is not there yet is made, then filled.
      if (!mayBeMissing || (listed != kDosNotFound && listed != kDosPathNotFound))
        return Failure("ls " + ShownDir(shownDir), listed, problem, DeviceOperation::kDirectory);
      if (!MakeDeviceFolder(deviceDir, shownDir)) return;
      entries.clear();
    }
    if (m_names) m_names->Walked(false, relative);
    std::vector<const DeviceEntry*> kept;  // the device entries that a PC name has
    std::vector<std::string> names;
    if (!ReadLocalFolder(localDir, names)) return;
    const std::vector<LocalItem> items = PlanUploads(localDir, relative, deviceRelative, names, entries);
    for (const LocalItem& item : items) {
      if (m_stopped) return;
      const std::string rel = JoinRelative(relative, item.name);
      const std::string localPath = JoinLocal(localDir, item.name);
      if (item.excluded) {
        Tell("exclude", localPath, false);
        ++m_stats.excluded;
        if (item.record) m_names->Keep(*item.record);
        continue;
      }
      if (item.choice.name.empty()) {
        if (item.record) m_names->Keep(*item.record);
        Failure("put " + localPath, Q417_ERR_PC, item.choice.problem);
        continue;
      }
      const std::string deviceRel = JoinRelative(deviceRelative, ShownName(item.choice.name));
      const std::string shown = JoinDevice(shownDir, ShownName(item.choice.name));
      const std::string devicePath = JoinCp932(deviceDir, item.choice.name);
      const DeviceEntry* onDevice = item.choice.existing;
      kept.push_back(onDevice);
      const struct stat& st = item.st;
      // A short name is told where it is first given out.
      const auto tellShortName = [&] {
        if (!item.choice.shortened || m_options.quiet || m_counting) return;
        if (m_progress) m_progress->Clear();
        std::printf("%s -> %s\n", EscapedText(localPath).c_str(), EscapedText(shown).c_str());
      };
      if (S_ISDIR(st.st_mode)) {
        if (!onDevice) tellShortName();
        // A dry run finds it missing below, and says it would make it there.
        if (!onDevice && !m_options.dryRun && !MakeDeviceFolder(devicePath, shown)) {
          if (item.record) m_names->Keep(*item.record);
          continue;
        }
        if (m_names) m_names->Set({true, deviceRel, rel, 0, 0, 0});
        Upload(localPath, devicePath, shown, rel, deviceRel, !onDevice, depth + 1);
        continue;
      }
      if (onDevice && !onDevice->IsDirectory() && UpToDate(localPath, *onDevice)) {
        Tell("up to date", shown, false);
        ++m_stats.upToDate;
        if (m_names) m_names->Set({false, deviceRel, rel, onDevice->size, onDevice->date, onDevice->time});
        continue;
      }
      if (item.record && onDevice && !onDevice->IsDirectory() && !m_options.force &&
          !EntryMatches(*onDevice, *item.record)) {
        m_names->Keep(*item.record);
        if (!LocalMatches(localPath, *item.record)) Conflict(shown, "the PC's");
        else Skip(shown, "changed on the device only; backup brings it");
        continue;
      }
      tellShortName();
      if (Tell("copy", shown, true)) {
        ++m_stats.transferred;
        m_stats.bytes += st.st_size;
        continue;
      }
      if (m_progress) m_progress->FileStarts(st.st_size);
      const int32_t result = UploadFile(m_session, localPath, devicePath, shown);
      if (m_progress) m_progress->FileEnds();
      if (result != 0) {
        if (item.record) m_names->Keep(*item.record);
        Failure("put " + localPath, result,
                DeviceErrorHint(m_session, result, DeviceOperation::kUpload, devicePath, shown));
        continue;
      }
      if (m_options.verify) {
        int32_t readBack = 0;
        const VerifyOutcome outcome = VerifyUpload(m_session, localPath, devicePath, &readBack);
        if (outcome == VerifyOutcome::kFailed) {
          Failure("put " + localPath + ": verify", readBack);
          continue;
        }
        if (outcome == VerifyOutcome::kDiffers) {
          Mismatch("put " + localPath, "the device's copy differs");
          continue;
        }
      }
      if (m_names) {
        // The device takes the PC file's size and stamp.
        const q417::DosDateTime stamp = q417::DosFromLocalTime(st.st_mtime);
        m_names->Set(
            {false, deviceRel, rel, static_cast<uint32_t>(st.st_size), q417::DosDate(stamp), q417::DosTime(stamp)});
      }
      Log("copy " + EscapedText(shown));
      ++m_stats.transferred;
      m_stats.bytes += st.st_size;
    }
    if (!m_options.mirror) return;
    for (const DeviceEntry& entry : entries) {
      if (entry.IsSelfOrParent() || std::find(kept.begin(), kept.end(), &entry) != kept.end() ||
          Excluded(m_options.excludes, JoinRelative(relative, ShownName(entry.name))))
        continue;
      m_deviceExtras.push_back(
          {JoinCp932(deviceDir, entry.name), JoinDevice(shownDir, ShownName(entry.name)), entry.IsDirectory()});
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
      Log("delete " + EscapedText(path));
      ++m_stats.deleted;
    }
    for (const DeviceExtra& extra : m_deviceExtras) {
      if (m_stopped) return;
      if (Tell("delete", extra.shown, true)) {
        ++m_stats.deleted;
        continue;
      }
      const ExitStatus status = extra.directory
                                    ? RemoveDeviceTree(m_session, extra.path, extra.shown)
                                    : CallOnPath(m_session, "rm " + extra.shown, DeviceOperation::kDeleteFile, &u_del,
                                                 extra.path, extra.shown);
      if (status == kExitOk) {
        Log("delete " + EscapedText(extra.shown));
        ++m_stats.deleted;
        continue;
      }
      if (m_status == kExitOk) m_status = status;
      if (status == kExitCancelled) m_stats.cancelled = true;
      else ++m_stats.failed;
      if (StopsFurtherNames(m_session, status)) m_stopped = true;
    }
  }

 private:
  struct PlannedDownload {
    const DeviceEntry* entry = nullptr;
    std::string localName;
    std::optional<NamesRecord> record;  // the names file's, when it fits this entry
  };

  // The record of a device entry at deviceRel, when it pairs it with a PC name in this folder.
  std::optional<NamesRecord> DownloadRecord(const DeviceEntry& entry, const std::string& deviceRel,
                                            const std::string& localRelative) const {
    if (!m_names) return std::nullopt;
    const NamesRecord* record = m_names->ByDevice(deviceRel);
    if (!record || record->directory != entry.IsDirectory() || ParentOf(record->pcPath) != localRelative)
      return std::nullopt;
    const std::string pcName = LastOf(record->pcPath);
    if (!NamesOfOneFile(ShownName(entry.name), pcName) || (localRelative.empty() && IsNamesFileName(pcName)))
      return std::nullopt;
    return *record;
  }

  // The PC name of every entry: a device file goes back into the PC file the names file says
  // it came from; the rest into their own names (or one differing only in case). Those are
  // given out first, so a record never takes a name that is another file's own.
  std::vector<PlannedDownload> PlanDownloads(const std::vector<DeviceEntry>& entries,
                                             const std::vector<std::string>& localNames, const std::string& localDir,
                                             const std::string& relative, const std::string& localRelative) const {
    std::vector<PlannedDownload> planned;
    std::set<std::string> claimed;
    for (const DeviceEntry& entry : entries) {
      if (entry.IsSelfOrParent()) continue;
      PlannedDownload item;
      item.entry = &entry;
      item.record = DownloadRecord(entry, JoinRelative(relative, ShownName(entry.name)), localRelative);
      if (!item.record || LastOf(item.record->pcPath) == ShownName(entry.name)) {
        item.localName = LocalNameFor(localNames, ShownName(entry.name));
        claimed.insert(item.localName);
      }
      planned.push_back(std::move(item));
    }
    for (PlannedDownload& item : planned) {
      if (!item.localName.empty()) continue;
      const std::string recorded = LastOf(item.record->pcPath);
      if (claimed.insert(recorded).second) {
        item.localName = recorded;
        continue;
      }
      item.record.reset();
      item.localName = LocalNameFor(localNames, ShownName(item.entry->name));
    }
    // A folder without the names file (an old one, or one whose file was lost): a long-named
    // PC file or folder is paired with the short-named device entry that restore would take
    // for its copy (a file alike in size, date and time, a directory), found as restore finds it.
    if (!m_names) return planned;
    DirectoryNames given{entries, {}};
    for (const std::string& pcName : localNames)
      if (const auto cp932 = q417::Utf8ToCp932(pcName); cp932 && IsDosName(*cp932))
        given.given.insert(FoldedName(*cp932));
    for (const std::string& pcName : localNames) {
      const auto cp932 = q417::Utf8ToCp932(pcName);
      const std::string pcPath = JoinLocal(localDir, pcName);
      const bool folder = IsFolder(pcPath);
      if (!cp932 || IsDosName(*cp932) || claimed.count(pcName) || (!folder && !IsRegularFile(pcPath))) continue;
      const NameChoice choice = ChooseDeviceName(pcName, pcPath, folder, true, given);
      if (!choice.existing) continue;
      for (PlannedDownload& item : planned) {
        if (item.entry != choice.existing) continue;
        const std::string name = ShownName(item.entry->name);
        if (!item.record && item.localName == name &&
            std::find(localNames.begin(), localNames.end(), name) == localNames.end()) {
          claimed.insert(pcName);
          item.localName = pcName;
        }
        break;
      }
    }
    return planned;
  }

  static std::string ParentOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
  }
  static std::string LastOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
  }

  static bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }
  static bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  }

  // Whether the PC file still has the size, date and time of its last transfer.
  static bool LocalMatches(const std::string& localPath, const NamesRecord& record) {
    DeviceEntry as;
    as.size = record.size;
    as.date = record.date;
    as.time = record.time;
    return UpToDate(localPath, as);
  }
  static bool EntryMatches(const DeviceEntry& entry, const NamesRecord& record) {
    return entry.size == record.size && entry.date == record.date && entry.time == record.time;
  }

  // Both copies changed since the last transfer: neither is taken over the other.
  void Conflict(const std::string& shown, const char* source) {
    ++m_stats.conflicts;
    if (m_status == kExitOk) m_status = kExitConflict;
    const std::string text = "conflict " + shown + ": changed on the PC and on the device";
    Log(EscapedText(text));
    if (m_options.diffSide) {
      if (m_options.tellConflicts) std::printf("%s\n", EscapedText(text).c_str());
      return;
    }
    std::fflush(stdout);
    PrintFailureLine(text + "; left as it is (--force takes " + source + " copy)");
  }

  // Only the target's copy changed since the last transfer: the other way takes it.
  void Skip(const std::string& shown, const char* why) {
    ++m_stats.skipped;
    const std::string text = "skip " + EscapedText(shown) + ": " + why;
    Log(text);
    if (m_options.verbose && !m_options.diffSide) std::printf("%s\n", text.c_str());
  }

  // --log: the line, after the local time, once it was done.
  void Log(const std::string& text) const {
    if (!m_options.log || m_options.dryRun) return;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    char stamp[40] = "";
    if (::localtime_r(&now, &local)) std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S%z", &local);
    std::fprintf(m_options.log, "%s %s %s\n", stamp, m_options.command.c_str(), text.c_str());
    std::fflush(m_options.log);
  }

  struct LocalItem {
    std::string name;
    struct stat st {};
    bool excluded = false;
    NameChoice choice;
    std::optional<NamesRecord> record;  // the names file's, when it fits this entry
  };

  // The record of the PC entry at rel, when it pairs it with a device name in this directory.
  std::optional<NamesRecord> UploadRecord(const std::string& rel, const std::string& name, bool isFolder,
                                          const std::string& deviceRelative) const {
    if (!m_names) return std::nullopt;
    const NamesRecord* record = m_names->ByPc(rel);
    if (!record || record->directory != isFolder ||
        AsciiUpper(ParentOf(record->devicePath)) != AsciiUpper(deviceRelative) ||
        !NamesOfOneFile(LastOf(record->devicePath), name))
      return std::nullopt;
    return *record;
  }

  // The device name of every file and folder to send, in the order of names. Names that are
  // 8.3 are given out first, so a short name made for a longer one never takes one of them;
  // then the short names the names file says were given before; then new ones.
  std::vector<LocalItem> PlanUploads(const std::string& localDir, const std::string& relative,
                                     const std::string& deviceRelative, const std::vector<std::string>& names,
                                     const std::vector<DeviceEntry>& entries) const {
    std::vector<LocalItem> items;
    for (const std::string& name : names) {
      // The names file stays with its folder.
      if (relative.empty() && IsNamesFileName(name)) continue;
      LocalItem item;
      item.name = name;
      if (Excluded(m_options.excludes, JoinRelative(relative, name))) {
        item.excluded = true;
        if (const NamesRecord* record = m_names ? m_names->ByPc(JoinRelative(relative, name)) : nullptr)
          item.record = *record;
        items.push_back(std::move(item));
        continue;
      }
      const std::string localPath = JoinLocal(localDir, name);
      if (::lstat(localPath.c_str(), &item.st) != 0 || !(S_ISREG(item.st.st_mode) || S_ISDIR(item.st.st_mode)))
        continue;
      // An unfinished download (its process was killed) is nobody's file to restore.
      if (S_ISREG(item.st.st_mode) && q417_is_partial_download(name.c_str())) continue;
      item.record = UploadRecord(JoinRelative(relative, name), name, S_ISDIR(item.st.st_mode), deviceRelative);
      items.push_back(std::move(item));
    }
    DirectoryNames given{entries, {}};
    const auto choose = [&](LocalItem& item) {
      item.choice = ChooseDeviceName(item.name, JoinLocal(localDir, item.name), S_ISDIR(item.st.st_mode),
                                     m_options.shortNames, given);
    };
    std::vector<LocalItem*> longNames;
    for (LocalItem& item : items) {
      if (item.excluded) continue;
      // A name CP932 cannot write is refused in the first round; it takes no name.
      const auto cp932 = q417::Utf8ToCp932(item.name);
      if (!cp932 || IsDosName(*cp932)) choose(item);
      else longNames.push_back(&item);
    }
    for (LocalItem* item : longNames) {
      if (!item->record || !m_options.shortNames) continue;
      const auto recorded = q417::Utf8ToCp932(LastOf(item->record->devicePath));
      const DeviceEntry* existing = recorded ? FindEntry(entries, *recorded) : nullptr;
      if (!recorded || given.given.count(FoldedName(*recorded)) ||
          (existing && existing->IsDirectory() != S_ISDIR(item->st.st_mode))) {
        item->record.reset();
        continue;
      }
      given.given.insert(FoldedName(*recorded));
      item->choice.name = existing ? existing->name : *recorded;
      item->choice.shortened = true;
      item->choice.existing = existing;
    }
    for (LocalItem* item : longNames) {
      if (!item->choice.name.empty()) continue;
      item->record.reset();
      choose(*item);
    }
    return items;
  }

  int32_t Listing(const std::string& deviceDir, std::vector<DeviceEntry>& entries, std::string& problem) {
    if (m_listings && !m_counting) {
      const auto kept = m_listings->find(deviceDir);
      if (kept != m_listings->end()) {
        entries = std::move(kept->second);
        m_listings->erase(kept);
        return 0;
      }
    }
    const int32_t listed = ListDevice(m_session, EntriesOf(deviceDir), entries, nullptr, &problem);
    if (listed == 0 && m_counting) (*m_listings)[deviceDir] = entries;
    return listed;
  }

  static std::string ShownDir(const std::string& shownDir) { return shownDir.empty() ? "\\" : shownDir; }

  // The line of -v and --dry-run: "copy NAME", or "would copy NAME" in a dry run. changes:
  // the action would change something (told in a dry run even without -v). True in a dry run
  // for a change, which is then not made.
  bool Tell(const char* action, const std::string& name, bool changes) {
    const bool dry = (m_options.dryRun || m_counting) && changes;
    if (m_counting) return dry;
    if (dry) ++m_stats.wouldChange;
    if (m_options.diffSide) {
      if (dry) std::printf("%s: would %s %s\n", m_options.diffSide, action, EscapedText(name).c_str());
      return dry;
    }
    if (!(m_options.verbose || dry)) return dry;
    if (m_progress) m_progress->Clear();
    std::printf("%s%s %s\n", dry ? "would " : "", action, EscapedText(name).c_str());
    return dry;
  }

  void Mismatch(const std::string& what, const std::string& cause) {
    if (m_progress) m_progress->Clear();
    const ExitStatus status = m_session.VerifyFailed(what, cause);
    if (m_status == kExitOk) m_status = status;
    ++m_stats.failed;
  }

  bool MakeLocalFolder(const std::string& path) {
    if (m_counting) return true;
    if (m_options.dryRun) {
      // diff tells a folder backup would make, so an empty directory is a difference too.
      struct stat st {};
      if (m_options.diffSide && ::lstat(path.c_str(), &st) != 0) Tell("mkdir", path, true);
      return true;
    }
    if (::mkdir(path.c_str(), 0777) == 0 || errno == EEXIST) {
      struct stat st {};
      if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
      Failure("get " + path, Q417_ERR_PC, path + " is not a folder");
      return false;
    }
    Failure("get " + path, Q417_ERR_PC, std::string("cannot make ") + path + ": " + q417::ErrnoText(errno));
    return false;
  }

  bool MakeDeviceFolder(const std::string& devicePath, const std::string& shown) {
    if (Tell("mkdir", shown, true)) return true;
    const int32_t result = m_session.Run([&](int32_t port, int32_t viewMode, int32_t baud, int32_t* r) {
      Device().u_mkdir(nullptr, port, viewMode, baud, devicePath.c_str(), r);
    });
    if (result == 0) {
      Log("mkdir " + EscapedText(shown));
      return true;
    }
    Failure("mkdir " + shown, result, {}, DeviceOperation::kMakeDir);
    return false;
  }

  bool ReadLocalFolder(const std::string& path, std::vector<std::string>& names) {
    int error = 0;
    names = SortedNamesIn(path, &error);
    if (error == 0) return true;
    Failure("put " + path, Q417_ERR_PC, std::string("cannot read ") + path + ": " + q417::ErrnoText(error));
    return false;
  }

  Session& m_session;
  const TreeOptions& m_options;
  NamesFile* m_names = m_options.names;
  TreeStats& m_stats;
  DeviceOperation m_operation;
  ExitStatus m_status = kExitOk;
  bool m_stopped = false;
  bool m_counting = false;
  Listings* m_listings = nullptr;
  TreeProgress* m_progress = nullptr;
  struct DeviceExtra {
    std::string path;  // CP932
    std::string shown;
    bool directory;
  };
  std::vector<std::string> m_localExtras;
  std::vector<DeviceExtra> m_deviceExtras;
};

std::string DeviceRootOrPath(const std::string& utf8) { return utf8.empty() ? std::string("\\") : utf8; }

// Runs walk(w) once; on a terminal first a counting walk, so the run's one line knows its
// total before the first transfer.
template <typename Walk>
ExitStatus WalkTree(Session& session, const TreeOptions& options, TreeStats& stats, DeviceOperation operation,
                    const Walk& walk) {
  const TreeProgress::Scope tree;
  if (options.dryRun || !TreeProgress::Wanted(options.quiet)) {
    TreeWalk plain(session, options, stats, operation);
    walk(plain);
    plain.RemoveExtras();
    return plain.Status();
  }
  Listings listings;
  TreeStats totals;
  // The counting pass decides as the real one does, names file included, but changes nothing
  // of it: it works on a copy.
  TreeOptions countingOptions = options;
  std::optional<NamesFile> names;
  if (options.names) countingOptions.names = &names.emplace(*options.names);
  TreeWalk counting(session, countingOptions, totals, operation);
  counting.Counting(listings);
  walk(counting);
  TreeProgress progress(totals.transferred, totals.bytes);
  TreeWalk showing(session, options, stats, operation);
  showing.Showing(listings, progress);
  walk(showing);
  showing.RemoveExtras();
  return showing.Status();
}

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
  std::string text = stats.cancelled ? "cancelled: " : "";
  text += std::to_string(stats.transferred) + " transferred (" + std::to_string(stats.bytes) + " bytes), " +
          std::to_string(stats.upToDate) + " up to date, " + std::to_string(stats.excluded) + " excluded";
  if (stats.deleted) text += ", " + std::to_string(stats.deleted) + " deleted";
  if (stats.skipped) text += ", " + std::to_string(stats.skipped) + " skipped";
  if (stats.conflicts)
    text += ", " + std::to_string(stats.conflicts) + (stats.conflicts == 1 ? " conflict" : " conflicts");
  if (stats.failed) text += ", " + std::to_string(stats.failed) + " failed";
  return text;
}

ExitStatus DownloadTree(Session& session, const std::string& deviceDir, const std::string& localDir,
                        const TreeOptions& options, TreeStats& stats) {
  const std::string shown = DeviceRootOrPath(deviceDir);
  const auto path = DevicePath(shown);
  if (!path) return session.FailLocal("get " + shown, "the name cannot be written in CP932");
  if (ExitStatus status = session.Open(); status != kExitOk) return status;
  return WalkTree(session, options, stats, DeviceOperation::kDownload, [&](TreeWalk& walk) {
    walk.Download(*path, shown == "\\" ? std::string() : shown, localDir, {}, {});
  });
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
  return WalkTree(session, options, stats, DeviceOperation::kUpload, [&](TreeWalk& walk) {
    walk.Upload(localDir, *path, shown == "\\" ? std::string() : shown, {}, {}, shown != "\\");
  });
}

}  // namespace vantrel
