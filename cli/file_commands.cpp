// ls, rm, mkdir, rmdir, cd, cp, mv: one device command per operand.
#include <cstdio>
#include <functional>

#include "cli/commands.h"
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

// Converts each operand and runs call on it; stops at the first failure.
ExitStatus EachName(Session& session, const CommandLine& line, const char* verb, DeviceOperation operation, NameCall call) {
  std::vector<std::string> paths;
  for (const std::string& operand : line.operands) {
    const auto path = DevicePath(operand);
    if (!path) return session.FailLocal(std::string(verb) + " " + operand, "the name cannot be written in CP932");
    paths.push_back(*path);
  }
  if (ExitStatus status = session.Open(); status != kExitOk) return status;
  for (size_t i = 0; i < paths.size(); ++i) {
    const int32_t result = session.Run([&](int32_t port, int32_t viewMode, int32_t baud, int32_t* r) {
      call(nullptr, port, viewMode, baud, paths[i].c_str(), r);
    });
    if (result != 0) return session.Fail(std::string(verb) + " " + line.operands[i], result, operation);
  }
  return kExitOk;
}

ExitStatus TwoNames(Session& session, const CommandLine& line, const char* verb, DeviceOperation operation,
                    int32_t (*call)(q417_window, int32_t, int32_t, int32_t, const char*, const char*, int32_t*)) {
  const auto from = DevicePath(line.operands[0]);
  const auto to = DevicePath(line.operands[1]);
  const std::string what = std::string(verb) + " " + line.operands[0] + " " + line.operands[1];
  if (!from || !to) return session.FailLocal(what, "the name cannot be written in CP932");
  if (ExitStatus status = session.Open(); status != kExitOk) return status;
  const int32_t result = session.Run([&](int32_t port, int32_t viewMode, int32_t baud, int32_t* r) {
    call(nullptr, port, viewMode, baud, from->c_str(), to->c_str(), r);
  });
  return result == 0 ? kExitOk : session.Fail(what, result, operation);
}

}  // namespace

ExitStatus RunList(Session& session, const CommandLine& line) {
  const std::string shown = line.operands.empty() ? std::string() : line.operands[0];
  const auto path = DevicePath(shown);
  if (!path) return session.FailLocal("ls " + shown, "the name cannot be written in CP932");
  if (ExitStatus status = session.Open(); status != kExitOk) return status;
  std::vector<DeviceEntry> entries;
  int32_t freeBytes = 0;
  // A bare listing is the current directory's entries.
  const std::string asked = path->empty() ? EntriesOf(*path) : *path;
  std::string problem;
  const int32_t result = ListDevice(session, asked, entries, &freeBytes, &problem);
  if (result != 0) return session.Fail(shown.empty() ? "ls" : "ls " + shown, result, DeviceOperation::kDirectory, problem);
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
