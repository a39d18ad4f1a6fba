// ls, rm, mkdir, rmdir, cd, cp, mv: one device command per operand.
#include <cstdio>
#include <functional>

#include "cli/commands.h"
#include "cli/device_errors.h"
#include "cli/device_listing.h"
#include "cli/device_names.h"
#include "common/dos_time.h"
#include "q417tov32.h"

namespace vantrel {
namespace {

using NameCall = int32_t (*)(q417_window, int32_t, int32_t, int32_t, const char*, int32_t*);

// The attribute letters of a listing, in this order.
struct AttributeLetter {
  uint8_t bit;
  char letter;
};
constexpr AttributeLetter kAttributeLetters[] = {{0x10, 'd'}, {0x01, 'r'}, {0x02, 'h'}, {0x04, 's'}, {0x20, 'a'}};

std::string LongLine(const DeviceEntry& e) {
  std::string attributes;
  for (const AttributeLetter& a : kAttributeLetters) attributes += (e.attributes & a.bit) ? a.letter : '-';
  const q417::DosDateTime t = q417::FromDos(e.date, e.time);
  char line[96];
  std::snprintf(line, sizeof line, "%s %04d-%02d-%02d %02d:%02d:%02d %10s ", attributes.c_str(), t.year, t.month,
                t.day, t.hour, t.minute, t.second, e.IsDirectory() ? "<DIR>" : std::to_string(e.size).c_str());
  return line + PrintedName(e.name);
}

// Runs call on every operand, as rm and mkdir do: each failure is reported and the rest are
// still done, unless the link is gone; the worst status is the result.
ExitStatus EachName(Session& session, const CommandLine& line, const char* verb, DeviceOperation operation, NameCall call) {
  ExitStatus worst = kExitOk;
  bool opened = false;
  for (const std::string& operand : line.operands) {
    const std::string what = std::string(verb) + " " + operand;
    const auto path = OperandPath(operand);
    if (!path) {
      worst = WorstStatus(worst, session.FailLocal(what, "the name cannot be written in CP932"));
      continue;
    }
    if (!opened) {
      if (ExitStatus status = session.Open(); status != kExitOk) return status;
      opened = true;
    }
    const int32_t result = session.Run([&](int32_t port, int32_t viewMode, int32_t baud, int32_t* r) {
      call(nullptr, port, viewMode, baud, path->c_str(), r);
    });
    if (result == 0) continue;
    const std::string shown = WithoutTrailingSeparator(operand);
    worst = WorstStatus(worst, session.Fail(what, result, operation, DeviceErrorHint(session, result, operation, *path, shown)));
    if (StopsFurtherCommands(result)) break;
  }
  return worst;
}

// cp and mv: a TARGET ending in a separator is a directory that takes SOURCE's name.
ExitStatus TwoNames(Session& session, const CommandLine& line, const char* verb, DeviceOperation operation,
                    int32_t (*call)(q417_window, int32_t, int32_t, int32_t, const char*, const char*, int32_t*)) {
  const std::string& source = line.operands[0];
  std::string target = line.operands[1];
  if (NamesADirectory(target)) target += LastPart(source);
  const auto from = OperandPath(source);
  const auto to = OperandPath(target);
  const std::string what = std::string(verb) + " " + line.operands[0] + " " + line.operands[1];
  if (!from || !to) return session.FailLocal(what, "the name cannot be written in CP932");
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

}  // namespace

ExitStatus RunList(Session& session, const CommandLine& line) {
  const std::string shown = line.operands.empty() ? std::string() : line.operands[0];
  const auto path = OperandPath(shown);
  if (!path) return session.FailLocal("ls " + shown, "the name cannot be written in CP932");
  if (ExitStatus status = session.Open(); status != kExitOk) return status;
  std::vector<DeviceEntry> entries;
  int32_t freeBytes = 0;
  // A bare listing is the current directory's entries.
  const std::string asked = path->empty() ? EntriesOf(*path) : *path;
  std::string problem;
  const int32_t result = ListDevice(session, asked, entries, &freeBytes, &problem);
  if (result != 0) {
    if (problem.empty()) problem = DeviceErrorHint(session, result, DeviceOperation::kDirectory, *path, shown);
    return session.Fail(shown.empty() ? "ls" : "ls " + shown, result, DeviceOperation::kDirectory, problem);
  }
  for (const DeviceEntry& e : entries) {
    if (e.IsSelfOrParent()) continue;
    const std::string text = line.longListing ? LongLine(e) : PrintedName(e.name) + (e.IsDirectory() ? "/" : "");
    std::printf("%s\n", text.c_str());
  }
  if (line.longListing) std::printf("%d bytes free\n", freeBytes);
  return kExitOk;
}

ExitStatus RunRemove(Session& s, const CommandLine& l) { return EachName(s, l, "rm", DeviceOperation::kDeleteFile, &u_del); }
ExitStatus RunMakeDirectory(Session& s, const CommandLine& l) { return EachName(s, l, "mkdir", DeviceOperation::kMakeDir, &u_mkdir); }
ExitStatus RunRemoveDirectory(Session& s, const CommandLine& l) {
  return EachName(s, l, "rmdir", DeviceOperation::kRemoveDir, &u_rmdir);
}
ExitStatus RunChangeDirectory(Session& s, const CommandLine& l) {
  return EachName(s, l, "cd", DeviceOperation::kChangeDir, &u_chdir);
}
ExitStatus RunCopy(Session& s, const CommandLine& l) { return TwoNames(s, l, "cp", DeviceOperation::kCopyFile, &u_copy); }
ExitStatus RunMove(Session& s, const CommandLine& l) { return TwoNames(s, l, "mv", DeviceOperation::kRename, &u_ren); }

}  // namespace vantrel
