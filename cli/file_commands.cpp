// ls, rm, mkdir, rmdir, cd, cp, mv: one device command per operand (or per name a pattern
// matches), and the trees of ls -R and rm -r.
#include <cstdio>
#include <functional>

#include "cli/device_calls.h"
#include "cli/commands.h"
#include "cli/device_errors.h"
#include "cli/device_listing.h"
#include "cli/device_names.h"
#include "cli/device_patterns.h"
#include "cli/device_removal.h"
#include "cli/listing_bounds.h"
#include "cli/name_escaping.h"
#include "common/dir_entry.h"
#include "common/dos_time.h"
#include "q417tov32.h"

namespace vantrel {
namespace {

// The attributes of a listing, in this order: -l's letters and --json's words.
struct Attribute {
  uint8_t bit;
  char letter;
  const char* word;
};
constexpr Attribute kAttributes[] = {
    {q417::kAttributeDirectory, 'd', "directory"}, {q417::kAttributeReadOnly, 'r', "read-only"},
    {q417::kAttributeHidden, 'h', "hidden"},       {q417::kAttributeSystem, 's', "system"},
    {q417::kAttributeArchive, 'a', "archive"},
};

std::string DateTimeText(const DeviceEntry& e, char between) {
  const q417::DosDateTime t = q417::FromDos(e.date, e.time);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d%c%02d:%02d:%02d", t.year, t.month, t.day, between, t.hour, t.minute,
                t.second);
  return text;
}

std::string LongLine(const DeviceEntry& e, const std::string& name) {
  std::string attributes;
  for (const Attribute& a : kAttributes) attributes += (e.attributes & a.bit) ? a.letter : '-';
  char line[96];
  std::snprintf(line, sizeof line, "%s %s %10s ", attributes.c_str(), DateTimeText(e, ' ').c_str(),
                e.IsDirectory() ? "<DIR>" : std::to_string(e.size).c_str());
  return line + EscapedText(name);
}

// One JSON object on one line; name is decoded from CP932 (and may be a path under -R).
std::string JsonLine(const DeviceEntry& e, const std::string& name) {
  std::string attributes;
  for (const Attribute& a : kAttributes)
    if (e.attributes & a.bit) attributes += std::string(attributes.empty() ? "" : ",") + "\"" + a.word + "\"";
  return "{\"name\":" + JsonString(name) + ",\"kind\":\"" + (e.IsDirectory() ? "directory" : "file") +
         "\",\"size\":" + std::to_string(e.IsDirectory() ? 0 : e.size) + ",\"time\":\"" + DateTimeText(e, 'T') +
         "\",\"attributes\":[" + attributes + "]}";
}

ExitStatus NotEncodable(Session& session, const std::string& what) {
  return session.FailLocal(what, "the name cannot be written in CP932");
}

ExitStatus RemoveOne(Session& session, const CommandLine& line, const std::string& operand, bool directory) {
  const std::string shown = WithoutTrailingSeparator(operand);
  const auto path = OperandPath(operand);
  if (!path) return NotEncodable(session, "rm " + operand);
  // As rm does: a root, "." and ".." are never removed whole (a pattern inside them can be).
  const std::string last = LastPart(shown);
  if (line.recursive && (last.empty() || last == "." || last == ".."))
    return UsageError("rm -r: refusing to remove " + operand + " (rm -r '" + JoinDevice(shown, "*") + "' empties it)");
  if (line.recursive && (directory || IsDeviceDirectory(session, *path)))
    return RemoveDeviceTree(session, *path, shown);
  return CallOnPath(session, "rm " + operand, DeviceOperation::kDeleteFile, &u_del, *path, shown);
}

// mkdir -p: every directory on the way is made where it is missing; one that is there is no
// failure.
ExitStatus MakeWithParents(Session& session, const std::string& operand) {
  const std::string shown = WithoutTrailingSeparator(operand);
  for (size_t at = 0; at <= shown.size(); ++at) {
    if (at < shown.size() && shown[at] != '/' && shown[at] != '\\') continue;
    const std::string prefix = shown.substr(0, at);
    if (prefix.empty() || prefix.back() == ':' || prefix.back() == '/' || prefix.back() == '\\') continue;
    const auto path = DevicePath(prefix);
    if (!path) return NotEncodable(session, "mkdir " + operand);
    const int32_t result = session.Run([&](int32_t port, int32_t viewMode, int32_t baud, int32_t* r) {
      Device().u_mkdir(nullptr, port, viewMode, baud, path->c_str(), r);
    });
    if (result == 0 || (result > 0 && IsDeviceDirectory(session, *path))) continue;
    return session.Fail("mkdir " + operand, result, DeviceOperation::kMakeDir,
                        DeviceErrorHint(session, result, DeviceOperation::kMakeDir, *path, prefix));
  }
  return kExitOk;
}

// Runs one on every operand, as rm and mkdir do: each failure is reported and the rest are
// still done, unless the link is gone; the worst status is the result.
ExitStatus EachOperand(Session& session, const CommandLine& line,
                       const std::function<ExitStatus(const std::string& operand)>& one) {
  ExitStatus worst = kExitOk;
  for (const std::string& operand : line.operands) {
    if (const auto refused = RefuseEarlierWildcards(line.command + " " + operand, operand)) {
      worst = WorstStatus(worst, *refused);
      continue;
    }
    if (!DevicePath(operand)) {
      worst = WorstStatus(worst, NotEncodable(session, line.command + " " + operand));
      continue;
    }
    if (ExitStatus status = session.Open(); status != kExitOk) return status;
    worst = WorstStatus(worst, one(operand));
    if (StopsFurtherNames(session, worst)) break;
  }
  return worst;
}

ExitStatus EachName(Session& session, const CommandLine& line, DeviceOperation operation, NameCall call) {
  return EachOperand(session, line, [&](const std::string& operand) {
    return CallOnPath(session, line.command + " " + operand, operation, call, *OperandPath(operand),
                      WithoutTrailingSeparator(operand));
  });
}

using TwoNameCall = int32_t (*)(q417_window, int32_t, int32_t, int32_t, const char*, const char*, int32_t*);

// cp and mv of one name: a TARGET ending in a separator is a directory that takes SOURCE's name.
ExitStatus TwoNames(Session& session, const std::string& verb, DeviceOperation operation, TwoNameCall call,
                    const std::string& source, std::string target) {
  const std::string what = verb + " " + source + " " + target;
  if (NamesADirectory(target)) target += LastPart(source);
  const auto from = OperandPath(source);
  const auto to = OperandPath(target);
  if (!from || !to) return NotEncodable(session, what);
  if (ExitStatus status = session.Open(); status != kExitOk) return status;
  const int32_t result = session.Run([&](int32_t port, int32_t viewMode, int32_t baud, int32_t* r) {
    call(nullptr, port, viewMode, baud, from->c_str(), to->c_str(), r);
  });
  if (result == 0) return kExitOk;
  // Which name a code is about: the target exists, or the source is missing or a directory.
  const bool aboutTarget = result == kDosFileExists || result == kDosDiskFull;
  const std::string hint = DeviceErrorHint(session, result, operation, aboutTarget ? *to : *from,
                                           WithoutTrailingSeparator(aboutTarget ? target : source));
  return session.Fail(what, result, operation, hint);
}

// cp and mv: a SOURCE pattern moves every file it matches into the directory TARGET.
ExitStatus CopyOrMove(Session& session, const CommandLine& line, DeviceOperation operation, TwoNameCall call) {
  const std::string& source = line.operands[0];
  const std::string& target = line.operands[1];
  for (const std::string& operand : line.operands)
    if (const auto refused = RefuseEarlierWildcards(line.command + " " + operand, operand)) return *refused;
  if (!IsPatternOperand(source)) return TwoNames(session, line.command, operation, call, source, target);
  const std::string folder = NamesADirectory(target) ? target : target + "/";
  // As DOS copies and renames files by pattern: its directories stay.
  return EachMatch(session, line.command + " " + source, source, false, [&](const PatternMatch& m) {
    return TwoNames(session, line.command, operation, call, m.operand, folder);
  });
}

class Lister {
 public:
  Lister(Session& session, const CommandLine& line) : m_session(session), m_line(line) {}

  // Lists path (CP932) whose entries are shown under prefix; under -R, then each directory.
  ExitStatus List(const std::string& asked, const std::string& dirPath, const std::string& shown,
                  const std::string& prefix, int depth) {
    std::vector<DeviceEntry> entries;
    int32_t freeBytes = 0;
    std::string problem;
    const int32_t result = ListDevice(m_session, asked, entries, &freeBytes, &problem);
    if (result != 0) {
      if (problem.empty()) problem = DeviceErrorHint(m_session, result, DeviceOperation::kDirectory, asked, shown);
      return m_session.Fail(shown.empty() ? "ls" : "ls " + shown, result, DeviceOperation::kDirectory, problem);
    }
    if (m_line.recursive && !m_line.json && depth > 0)
      std::printf("\n%s:\n", EscapedText(ShownDirectory(shown)).c_str());
    std::vector<const DeviceEntry*> directories;
    for (const DeviceEntry& e : entries) {
      if (e.IsSelfOrParent()) continue;
      const std::string name = prefix + ShownName(e.name);
      ++m_shown;
      if (m_line.json) {
        std::printf("%s\n", JsonLine(e, name).c_str());
      } else {
        const std::string own = ShownName(e.name);
        std::printf("%s\n", m_line.longListing ? LongLine(e, own).c_str()
                                               : (EscapedText(own) + (e.IsDirectory() ? "/" : "")).c_str());
      }
      if (e.IsDirectory()) directories.push_back(&e);
    }
    if (m_line.longListing && !m_line.json && depth <= 0) m_freeBytes = freeBytes;
    if (!m_line.recursive) return kExitOk;
    if (depth >= kMaxTreeDepth) return m_session.FailLocal("ls " + shown, "the tree is deeper than DOS paths go");
    ExitStatus worst = kExitOk;
    for (const DeviceEntry* d : directories) {
      const std::string childPath = JoinCp932(dirPath, d->name);
      const std::string childShown = JoinDevice(shown, ShownName(d->name));
      worst = WorstStatus(
          worst, List(EntriesOf(childPath), childPath, childShown, prefix + ShownName(d->name) + "/", depth + 1));
      if (StopsFurtherNames(m_session, worst)) break;
    }
    return worst;
  }

  // How many entries were shown.
  int Shown() const { return m_shown; }

  void Finish() const {
    if (m_line.longListing && !m_line.json) std::printf("%d bytes free\n", m_freeBytes);
  }

 private:
  static std::string ShownDirectory(const std::string& shown) { return shown.empty() ? "." : shown; }

  Session& m_session;
  const CommandLine& m_line;
  int32_t m_freeBytes = 0;
  int m_shown = 0;
};

}  // namespace

ExitStatus RunList(Session& session, const CommandLine& line) {
  const std::string shown = line.operands.empty() ? std::string() : WithoutTrailingSeparator(line.operands[0]);
  if (const auto refused = RefuseEarlierWildcards("ls " + shown, shown)) return *refused;
  const auto path = OperandPath(shown);
  if (!path) return NotEncodable(session, "ls " + shown);
  if (ExitStatus status = session.Open(); status != kExitOk) return status;
  // A bare listing is the current directory's entries; under -R a named one's too.
  const bool pattern = IsPatternOperand(shown);
  const bool entriesOf = path->empty() || (line.recursive && !pattern && IsDeviceDirectory(session, *path));
  Lister lister(session, line);
  const ExitStatus status = lister.List(entriesOf ? EntriesOf(*path) : *path, entriesOf ? *path : std::string(), shown,
                                        std::string(), entriesOf ? 0 : -1);
  // A pattern that matches nothing fails, as it does for get and rm.
  if (status == kExitOk && pattern && lister.Shown() == 0) return NothingMatches("ls " + shown, LastPart(shown));
  if (status == kExitOk) lister.Finish();
  return status;
}

ExitStatus RunRemove(Session& session, const CommandLine& line) {
  return EachOperand(session, line, [&](const std::string& operand) {
    if (!IsPatternOperand(operand)) return RemoveOne(session, line, operand, false);
    // A pattern removes files, as DOS's del does; under -r its directories too.
    return EachMatch(session, "rm " + operand, operand, line.recursive,
                     [&](const PatternMatch& m) { return RemoveOne(session, line, m.operand, m.directory); });
  });
}

ExitStatus RunMakeDirectory(Session& s, const CommandLine& l) {
  if (l.parents) return EachOperand(s, l, [&](const std::string& operand) { return MakeWithParents(s, operand); });
  return EachName(s, l, DeviceOperation::kMakeDir, &u_mkdir);
}
ExitStatus RunRemoveDirectory(Session& s, const CommandLine& l) {
  return EachName(s, l, DeviceOperation::kRemoveDir, &u_rmdir);
}
ExitStatus RunChangeDirectory(Session& s, const CommandLine& l) {
  return EachName(s, l, DeviceOperation::kChangeDir, &u_chdir);
}
ExitStatus RunCopy(Session& s, const CommandLine& l) { return CopyOrMove(s, l, DeviceOperation::kCopyFile, &u_copy); }
ExitStatus RunMove(Session& s, const CommandLine& l) { return CopyOrMove(s, l, DeviceOperation::kRename, &u_ren); }

}  // namespace vantrel
