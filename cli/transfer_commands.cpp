// get, put (one file or, with -r, a tree), backup and restore (the whole device).
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "cli/commands.h"
#include "cli/device_errors.h"
#include "cli/device_listing.h"
#include "cli/device_name_choice.h"
#include "cli/device_names.h"
#include "cli/device_patterns.h"
#include "cli/dos_short_names.h"
#include "cli/file_transfer.h"
#include "cli/input_spool.h"
#include "cli/local_files.h"
#include "cli/name_escaping.h"
#include "cli/names_file.h"
#include "cli/tree_transfer.h"
#include "common/dir_entry.h"
#include "common/pc_cause.h"

namespace vantrel {
namespace {

bool IsFolder(const std::string& path) {
  struct stat st {};
  // stat follows symbolic links, so a link to a folder is a folder. A path that cannot be examined
  // counts as none.
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string LocalLastPart(const std::string& path) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  // "doc/a.txt/" gives "a.txt". The root alone gives an empty string, which callers have to
  // expect.
  const size_t slash = trimmed.rfind('/');
  return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

TreeOptions OptionsOf(const CommandLine& line) {
  TreeOptions options;
  options.excludes = line.excludes;
  options.verify = line.verify;
  options.shortNames = line.shortNames;
  options.dryRun = line.dryRun;
  options.verbose = line.verbose;
  options.quiet = line.quiet;
  options.mirror = line.deleteExtra;
  return options;
}

// The summary line, which -q leaves out on success.
ExitStatus Summarised(const CommandLine& line, ExitStatus status, const TreeStats& stats) {
  if (!line.quiet || status != kExitOk)
    std::printf("%s: %s%s\n", line.command.c_str(), line.dryRun ? "would be " : "", TreeSummary(stats).c_str());
  return status;
}

// backup and restore: -v and -q say opposite things.
bool OptionsFit(const CommandLine& line) { return !(line.verbose && line.quiet); }

bool Exists(const std::string& path) {
  struct stat st {};
  // lstat does not follow links, so a dangling symbolic link exists too and -n leaves it alone.
  return ::lstat(path.c_str(), &st) == 0;
}

// One file to the PC: into local (a file, a folder, or "-" for standard output; nullptr: its
// own name here).
ExitStatus GetOne(Session& session, const CommandLine& line, const std::string& operand, const std::string* target) {
  const std::string shown = WithoutTrailingSeparator(operand);
  const auto devicePath = DevicePath(shown);
  if (!devicePath) return session.FailLocal("get " + shown, "the name cannot be written in CP932");
  const std::string name = LastPart(shown);
  if (name.empty() || name == "." || name == "..") return UsageError("get: " + shown + " names no file");
  const bool toOutput = target && *target == "-";
  std::string local = target ? *target : name;
  if (!toOutput) {
    if (IsFolder(local)) local = JoinLocal(local, name);
    if (line.noClobber && Exists(local)) return kExitOk;
    std::string problem;
    if (!CheckLocalTarget(local, &problem)) return session.FailLocal("get " + shown, problem);
  }
  if (ExitStatus status = session.Open(); status != kExitOk) return status;
  if (line.update && !toOutput) {
    const auto entry = FindDeviceEntry(session, *devicePath);
    if (entry && !entry->IsDirectory() && LocalIsNewer(local, *entry, true)) return kExitOk;
  }
  // Standard output gets the file only once it is whole.
  std::optional<ScratchFile> scratch;
  if (toOutput && !scratch.emplace().Made())
    return session.FailLocal("get " + shown, std::string("cannot make a temporary folder: ") + q417::ErrnoText(errno));
  const std::string written = toOutput ? scratch->Path() : local;
  const int32_t result = DownloadFile(session, *devicePath, written, shown);
  if (result != 0)
    return session.Fail("get " + shown, result, DeviceOperation::kDownload,
                        DeviceErrorHint(session, result, DeviceOperation::kDownload, *devicePath, shown));
  if (line.verify) {
    std::vector<DeviceEntry> entries;
    std::string problem;
    const int32_t listed = ListDevice(session, *devicePath, entries, nullptr, &problem);
    if (listed != 0) return session.Fail("get " + shown + ": verify", listed, DeviceOperation::kDirectory, problem);
    if (entries.size() != 1 || !SizeMatches(written, entries[0].size))
      return session.VerifyFailed("get " + shown, (toOutput ? "the copy" : local) + " does not have the device's size");
  }
  std::string problem;
  if (toOutput && (std::fflush(stdout) != 0 || !FileToStandardOutput(written, &problem)))
    return session.FailLocal(
        "get " + shown, problem.empty() ? std::string("writing standard output: ") + q417::ErrnoText(errno) : problem);
  return kExitOk;
}

// A DEVICE pattern: every file it matches into the folder LOCAL (or standard output).
ExitStatus GetMatches(Session& session, const CommandLine& line) {
  const std::string& pattern = line.operands[0];
  // Without LOCAL the target is the current folder, passed on like one the user gave, so GetOne
  // puts each match under its own name.
  const std::string target = line.operands.size() > 1 ? line.operands[1] : ".";
  // Several files written to one file name would replace one another, so the target has to be a
  // folder that exists already. With "-" they follow each other on standard output.
  if (target != "-" && !IsFolder(target))
    return session.FailLocal("get " + pattern, target + " is not a folder, which a pattern's files go into");
  // As DOS copies files by pattern: its directories stay.
  return EachMatch(session, "get " + pattern, pattern, false,
                   [&](const PatternMatch& m) { return GetOne(session, line, m.operand, &target); });
}

// The device path a single put goes to: DEVICE as given when its last part is 8.3, else a
// short name unique in its directory (which is listed for it); "" after a reported failure.
// `what` names the command in messages as the user gave it ("put -" for standard input, not
// the temporary file that holds it).
std::string PutTarget(Session& session, const CommandLine& line, const std::string& what, const std::string& local,
                      const std::string& shown, ExitStatus* status) {
  const std::string name = LastPart(shown);
  const std::string folder = shown.substr(0, shown.size() - name.size());
  const auto folderPath = DevicePath(folder);
  const auto devicePath = DevicePath(shown);
  const auto nameCp932 = DevicePath(name);
  if (!folderPath || !devicePath || !nameCp932) {
    *status = session.FailLocal("put " + shown, "the name cannot be written in CP932");
    return {};
  }
  if (IsDosName(*nameCp932)) return *devicePath;
  std::vector<DeviceEntry> entries;
  if (line.shortNames) {
    if (*status = session.Open(); *status != kExitOk) return {};
    std::string problem;
    const int32_t listed = ListDevice(session, EntriesOf(*folderPath), entries, nullptr, &problem);
    if (listed != 0) {
      if (problem.empty()) problem = DeviceErrorHint(session, listed, DeviceOperation::kDirectory, *folderPath, folder);
      *status =
          session.Fail(what + ": ls " + (folder.empty() ? "." : folder), listed, DeviceOperation::kDirectory, problem);
      return {};
    }
  }
  DirectoryNames names{entries, {}};
  const NameChoice choice = ChooseDeviceName(name, local, false, line.shortNames, names);
  if (choice.name.empty()) {
    *status = session.FailLocal(what, choice.problem);
    return {};
  }
  std::printf("%s -> %s\n", EscapedText(shown).c_str(), PrintedName(JoinCp932(*folderPath, choice.name)).c_str());
  return JoinCp932(*folderPath, choice.name);
}

// Whether -n or -u leaves the device's file at devicePath as it is.
bool KeepsDeviceFile(Session& session, const CommandLine& line, const std::string& local,
                     const std::string& devicePath) {
  if (!line.noClobber && !line.update) return false;
  const auto entry = FindDeviceEntry(session, devicePath);
  if (!entry || entry->IsDirectory()) return false;
  return line.noClobber || !LocalIsNewer(local, *entry, false);
}

// The most bytes the device could take as the file `shown` names: its free space, plus the
// room of the file of that name it would replace, within what an upload can announce. Asked
// before standard input is read, so that an endless input stops there and not when the PC's
// disk is full. Reports its own failure (a folder that cannot be listed).
std::optional<uint64_t> DeviceRoom(Session& session, const std::string& what, const std::string& shown,
                                   ExitStatus* status) {
  const std::string name = LastPart(shown);
  const std::string folder = shown.substr(0, shown.size() - name.size());
  const auto folderPath = DevicePath(folder);
  const auto nameCp932 = DevicePath(name);
  if (!folderPath || !nameCp932) {
    *status = session.FailLocal("put " + shown, "the name cannot be written in CP932");
    return std::nullopt;
  }
  if (*status = session.Open(); *status != kExitOk) return std::nullopt;
  std::vector<DeviceEntry> entries;
  int32_t freeBytes = 0;
  std::string problem;
  const int32_t listed = ListDevice(session, EntriesOf(*folderPath), entries, &freeBytes, &problem);
  if (listed != 0) {
    if (problem.empty()) problem = DeviceErrorHint(session, listed, DeviceOperation::kDirectory, *folderPath, folder);
    *status =
        session.Fail(what + ": ls " + (folder.empty() ? "." : folder), listed, DeviceOperation::kDirectory, problem);
    return std::nullopt;
  }
  // The free space travels as an unsigned 32-bit number; the export hands it on as signed.
  uint64_t room = static_cast<uint32_t>(freeBytes);
  if (const DeviceEntry* replaced = FindEntry(entries, *nameCp932); replaced && !replaced->IsDirectory())
    room += replaced->size;
  return std::min<uint64_t>(room, q417::kMaxFileBytes);
}

// Standard input into local, as far as the device could take it; kExitOk once it is whole.
ExitStatus SpoolInput(Session& session, const std::string& what, const std::string& local, uint64_t room) {
  std::string problem;
  switch (SpoolStandardInput(local, room, &problem)) {
    case SpoolOutcome::Whole:
      return kExitOk;
    case SpoolOutcome::Failed:
      return session.FailLocal(what, problem);
    case SpoolOutcome::Interrupted:
      return session.Fail(what, Q417_CANCELLED, DeviceOperation::kUpload,
                          "interrupted while reading standard input; nothing was sent");
    case SpoolOutcome::TooLong:
      break;
  }
  if (room >= q417::kMaxFileBytes)
    return session.FailLocal(what, "standard input is longer than the " + std::to_string(room) +
                                       " bytes a file on the device can hold; nothing was sent");
  return session.FailLocal(what, "standard input is longer than the " + std::to_string(room) +
                                     " bytes the device has room for; nothing was sent");
}

ExitStatus PutOne(Session& session, const CommandLine& line) {
  const bool fromInput = line.operands[0] == "-";
  // Standard input is read whole before anything is sent: a broken input sends nothing.
  std::optional<ScratchFile> scratch;
  if (fromInput) scratch.emplace();
  const std::string local = fromInput ? scratch->Path() : line.operands[0];
  const std::string what = "put " + line.operands[0];
  if (fromInput) {
    if (line.operands.size() < 2 || NamesADirectory(line.operands[1]))
      return UsageError("put - needs the DEVICE file name to store standard input under");
    if (!scratch->Made())
      return session.FailLocal(what, std::string("cannot make a temporary folder: ") + q417::ErrnoText(errno));
    ExitStatus status = kExitOk;
    const auto room = DeviceRoom(session, what, line.operands[1], &status);
    if (!room) return status;
    if (status = SpoolInput(session, what, local, *room); status != kExitOk) return status;
  }
  struct stat st {};
  if (::stat(local.c_str(), &st) != 0)
    return session.FailLocal(what, "cannot read " + local + ": " + q417::ErrnoText(errno));
  if (!S_ISREG(st.st_mode)) return session.FailLocal(what, local + " is not a file that can be read");
  std::string shown = line.operands.size() > 1 ? line.operands[1] : LocalLastPart(local);
  if (shown.empty()) return UsageError("put: an empty DEVICE name");
  if (NamesADirectory(shown)) shown += LocalLastPart(local);
  ExitStatus status = kExitOk;
  const std::string devicePath = PutTarget(session, line, what, local, shown, &status);
  if (devicePath.empty()) return status;
  if (ExitStatus opened = session.Open(); opened != kExitOk) return opened;
  if (KeepsDeviceFile(session, line, local, devicePath)) return kExitOk;
  const int32_t result = UploadFile(session, local, devicePath, shown);
  if (result != 0)
    return session.Fail(what, result, DeviceOperation::kUpload,
                        DeviceErrorHint(session, result, DeviceOperation::kUpload, devicePath, shown));
  if (!line.verify) return kExitOk;
  int32_t readBack = 0;
  switch (VerifyUpload(session, local, devicePath, &readBack)) {
    case VerifyOutcome::kSame:
      return kExitOk;
    case VerifyOutcome::kFailed:
      return session.Fail(what + ": verify", readBack, DeviceOperation::kDownload);
    case VerifyOutcome::kDiffers:
      break;
  }
  return session.VerifyFailed(what, "the device's copy differs");
}

}  // namespace

ExitStatus RunGet(Session& session, const CommandLine& line) {
  if (const auto refused = RefuseEarlierWildcards("get " + line.operands[0], line.operands[0])) return *refused;
  if (!line.recursive && IsPatternOperand(line.operands[0])) return GetMatches(session, line);
  if (!line.recursive)
    return GetOne(session, line, line.operands[0], line.operands.size() > 1 ? &line.operands[1] : nullptr);
  const std::string deviceDir = WithoutTrailingSeparator(line.operands[0]);
  std::string local = line.operands.size() > 1 ? line.operands[1] : LastPart(deviceDir);
  // A root, "." or ".." names no folder of its own: the tree comes into the current one.
  if (local.empty() || local == "." || local == "..") local.assign(1, '.');
  TreeStats stats;
  return Summarised(line, DownloadTree(session, deviceDir, local, OptionsOf(line), stats), stats);
}

ExitStatus RunPut(Session& session, const CommandLine& line) {
  if (line.operands.size() > 1)
    if (const auto refused = RefuseEarlierWildcards("put " + line.operands[1], line.operands[1])) return *refused;
  if (!line.recursive) return PutOne(session, line);
  const std::string& local = line.operands[0];
  const std::string deviceDir =
      line.operands.size() > 1 ? WithoutTrailingSeparator(line.operands[1]) : LocalLastPart(local);
  TreeStats stats;
  return Summarised(line, UploadTree(session, local, deviceDir, OptionsOf(line), stats), stats);
}

namespace {

// A names file that cannot be used is told, and the run goes on as for a folder without one.
void LoadNames(NamesFile& names, const std::string& folder) {
  std::string warning;
  names.Load(folder, &warning);
  if (!warning.empty()) PrintFailureLine(warning);
}

// backup and restore: DIR's names file pairs each PC file with its device file.
ExitStatus PairedRun(Session& session, const CommandLine& line, bool backup) {
  if (!OptionsFit(line)) return UsageError(line.command + ": -v and -q exclude each other");
  const std::string& folder = line.operands[0];
  NamesFile names;
  LoadNames(names, folder);
  TreeOptions options = OptionsOf(line);
  options.names = &names;
  options.force = line.force;
  options.command = line.command;
  std::FILE* log = nullptr;
  if (!line.logFile.empty() && !line.dryRun) {
    log = std::fopen(line.logFile.c_str(), "ae");
    if (!log) return session.FailLocal(line.command, "cannot open " + line.logFile + ": " + q417::ErrnoText(errno));
    options.log = log;
  }
  TreeStats stats;
  ExitStatus status =
      backup ? DownloadTree(session, "\\", folder, options, stats) : UploadTree(session, folder, "\\", options, stats);
  std::string problem;
  if (!line.dryRun && IsFolder(folder) && !names.Save(folder, &problem))
    status = WorstStatus(status, session.FailLocal(line.command, problem));
  if (log && (std::ferror(log) | std::fclose(log)) != 0)
    status =
        WorstStatus(status, session.FailLocal(line.command, "writing " + line.logFile + ": " + q417::ErrnoText(errno)));
  return Summarised(line, status, stats);
}

}  // namespace

ExitStatus RunBackup(Session& session, const CommandLine& line) { return PairedRun(session, line, true); }

ExitStatus RunRestore(Session& session, const CommandLine& line) { return PairedRun(session, line, false); }

ExitStatus RunDiff(Session& session, const CommandLine& line) {
  const std::string& folder = line.operands[0];
  if (!IsFolder(folder)) return session.FailLocal("diff " + folder, folder + " is not a folder");
  NamesFile names;
  LoadNames(names, folder);
  // Each walk finds the records as the folder has them.
  NamesFile restoreNames = names;
  TreeOptions options = OptionsOf(line);
  options.dryRun = true;
  options.quiet = true;
  options.verbose = false;
  options.names = &names;
  options.diffSide = "backup";
  TreeStats backupStats;
  ExitStatus status = DownloadTree(session, "\\", folder, options, backupStats);
  if (status != kExitOk && status != kExitConflict) return status;
  options.names = &restoreNames;
  options.diffSide = "restore";
  options.tellConflicts = false;
  TreeStats restoreStats;
  const ExitStatus restored = UploadTree(session, folder, "\\", options, restoreStats);
  if (restored != kExitOk && restored != kExitConflict) return restored;
  const int differences = backupStats.wouldChange + backupStats.conflicts + restoreStats.wouldChange;
  return differences == 0 ? kExitOk : kExitDiffers;
}

}  // namespace vantrel
