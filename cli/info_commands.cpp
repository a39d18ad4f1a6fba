// time, version, power, chkdsk, format, sysfile, connect, disconnect.
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "cli/device_calls.h"
#include "cli/commands.h"
#include "cli/device_clock_text.h"
#include "cli/device_names.h"
#include "cli/interrupt_watch.h"
#include "cli/link_marker.h"
#include "cli/local_files.h"
#include "q417tov32.h"

namespace vantrel {
namespace {

// Indexed by the kind number the device reports, so the order must stay as it is.
constexpr const char* kProblemKinds[] = {"broken file", "illegal data added", "overlapping files", "illegal link"};
// A device that keeps reporting problems forever must not keep the program running forever.
constexpr int kMaxCheckSteps = 100000;
constexpr int kVersionBytes = 8;

// "B,S,C,H": exactly four numbers from 0 to 65535.
bool ParseGeometry(const std::string& text, int32_t values[4]) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t comma = text.find(',', start);
    // Empty parts are kept, so "1,2,,4" gives four parts and fails on the third, while "1,2,3,4,"
    // gives five and fails on the count.
    parts.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  if (parts.size() != 4) return false;
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    // Digits only, and five at most, keep signs, spaces and overflow away from stol. "65536" gets
    // past this line and is refused by its value; "000001" is refused for its length. On false,
    // values may be partly filled.
    if (part.empty() || part.size() > 5 || part.find_first_not_of("0123456789") != std::string::npos) return false;
    const long value = std::stol(part);
    if (value > 0xFFFF) return false;
    values[i] = static_cast<int32_t>(value);
  }
  return true;
}

// Anything but the three exact answers means no, "Yes" and an empty line included, and so does an
// interrupt. The question goes to stderr, which keeps it out of redirected output.
bool Confirmed(const std::string& question) {
  std::fprintf(stderr, "%s [y/N] ", question.c_str());
  std::fflush(stderr);
  std::string answer;
  if (!ReadAnswerLine(answer)) {
    std::fputc('\n', stderr);  // the failure line starts on a line of its own
    return false;
  }
  return answer == "y" || answer == "Y" || answer == "yes";
}

}  // namespace

ExitStatus RunTime(Session& session, const CommandLine& line) {
  if (line.syncTime && !line.setTime.empty()) return UsageError("time: --set and --sync exclude each other");
  std::string bcd;
  if (!line.setTime.empty()) {
    // The text is parsed before the link is opened, so a mistyped time costs no negotiation.
    const auto parsed = ClockFromText(line.setTime);
    if (!parsed)
      return UsageError("time --set: expected a real time as YYYY-MM-DD hh:mm:ss (1951 to 2050) or YYMMDDhhmmss, not " +
                        line.setTime);
    bcd = *parsed;
  }
  if (ExitStatus status = session.Open(); status != kExitOk) return status;
  // Read after Open, so that the time spent opening the link does not make the new clock value
  // late.
  if (line.syncTime) bcd = ClockFromLocalTime(std::time(nullptr));
  // An empty bcd means that neither --set nor --sync was given, and the clock is read instead.
  if (!bcd.empty()) {
    const int32_t result = session.Run([&](int32_t port, int32_t viewMode, int32_t baud, int32_t* r) {
      Device().u_stime(nullptr, port, viewMode, baud, reinterpret_cast<const uint8_t*>(bcd.data()), r);
    });
    return result == 0 ? kExitOk : session.Fail("time --set", result, DeviceOperation::kSetTime);
  }
  uint8_t clock[6] = {};
  const int32_t result = session.Run([&](int32_t port, int32_t viewMode, int32_t baud, int32_t* r) {
    Device().u_gtime(nullptr, port, viewMode, baud, clock, r);
  });
  if (result != 0) return session.Fail("time", result, DeviceOperation::kGetTime);
  std::printf("%s\n", ClockText(clock).c_str());
  return kExitOk;
}

ExitStatus RunVersion(Session& session, const CommandLine&) {
  if (ExitStatus status = session.Open(); status != kExitOk) return status;
  uint8_t version[kVersionBytes] = {};
  const int32_t result = session.Run([&](int32_t port, int32_t viewMode, int32_t baud, int32_t* r) {
    Device().u_ver(nullptr, port, viewMode, baud, reinterpret_cast<char*>(version), r);
  });
  if (result != 0) return session.Fail("version", result, DeviceOperation::kVersion);
  // The first two bytes are printed in decimal, the other six in hex: 1, 2, 0, 0, 0, 0, 0, 10
  // gives "1.2 00 00 00 00 00 0A". The buffer is unsigned because a signed char of F0 would print
  // as FFFFFFF0.
  std::printf("%u.%u", version[0], version[1]);
  for (int i = 2; i < kVersionBytes; ++i) std::printf(" %02X", version[i]);
  std::printf("\n");
  return kExitOk;
}

ExitStatus RunPower(Session& session, const CommandLine&) {
  if (ExitStatus status = session.Open(); status != kExitOk) return status;
  int32_t power = 0;
  const int32_t result = session.Run([&](int32_t port, int32_t viewMode, int32_t baud, int32_t* r) {
    Device().u_gpower(nullptr, port, viewMode, baud, &power, r);
  });
  if (result != 0) return session.Fail("power", result, DeviceOperation::kGetPower);
  std::printf("%d\n", power);
  return kExitOk;
}

// Each call reports one problem, and a call that finds none ends the check and brings the cluster
// counts, so two problems take three calls. Problems are printed as they come; a later failure
// leaves the earlier lines standing.
ExitStatus RunCheckDisk(Session& session, const CommandLine&) {
  if (ExitStatus status = session.Open(); status != kExitOk) return status;
  for (int step = 0; step < kMaxCheckSteps; ++step) {
    // Fresh variables for each step keep a name or count of the previous call from showing up in
    // this one.
    int32_t kind = 0;
    char name[Q417_PROBLEM_NAME_SIZE] = {};
    int32_t counts[2] = {};
    int32_t found = 0;
    const int32_t result = session.Run(CallKind::kLong, [&](int32_t port, int32_t viewMode, int32_t baud, int32_t* r) {
      found = Device().u_chkdsk(nullptr, port, viewMode, baud, 0, &kind, name, counts, r);
    });
    // Tested before found, since a failed call that leaves found at 0 would otherwise pass for a
    // finished check.
    if (result != 0) return session.Fail("chkdsk", result, DeviceOperation::kCheckDisk);
    if (found == 0) {
      std::printf("destroyed clusters: %d\nfloating clusters: %d\n", counts[0], counts[1]);
      return kExitOk;
    }
    // The number comes from the device and is checked before it indexes the table: 1 prints
    // "illegal data added", 4 prints "problem 4".
    const bool known = kind >= 0 && kind < static_cast<int32_t>(std::size(kProblemKinds));
    const std::string kindText = known ? kProblemKinds[kind] : "problem " + std::to_string(kind);
    std::printf("%s: %s\n", kindText.c_str(), PrintedName(name).c_str());
  }
  return session.FailLocal("chkdsk", "the device reported more than " + std::to_string(kMaxCheckSteps) + " problems");
}

ExitStatus RunFormat(Session& session, const CommandLine& line) {
  if (!line.level) return UsageError("format: --level 1, 2 or 3 is needed");
  int32_t geometry[4] = {};
  const bool withGeometry = !line.geometry.empty();
  if (withGeometry && !ParseGeometry(line.geometry, geometry))
    return UsageError("format --geometry: expected BLOCK,SECTOR,CLUSTER,HEADER, each 0 to 65535");
  // Asked after the options are checked and before the link is opened, so a refusal sends nothing.
  // It is reported as a cancelled operation, not as success.
  if (!line.yes &&
      !Confirmed("Format the flash disk of the device on " + session.PortPath() + "? Everything on it is lost."))
    return session.Fail("format: not confirmed, nothing sent", Q417_CANCELLED, DeviceOperation::kFormat);
  if (ExitStatus status = session.Open(); status != kExitOk) return status;
  const int32_t level = *line.level;
  const int32_t result = session.Run(CallKind::kLong, [&](int32_t port, int32_t viewMode, int32_t baud, int32_t* r) {
    // The geometry decides which of two device calls is made. The failure below names its
    // operation by the same flag, and the two must stay in step.
    if (withGeometry) {
      Device().u_format(nullptr, port, viewMode, baud, geometry[0], geometry[1], geometry[2], geometry[3], level, r);
    } else {
      Device().u_stdform(nullptr, port, viewMode, baud, level, r);
    }
  });
  return result == 0
             ? kExitOk
             : session.Fail("format", result, withGeometry ? DeviceOperation::kFormat : DeviceOperation::kStdFormat);
}

// The caller must have made sure of two operands, as both are read before the verb is looked at.
ExitStatus RunSystemFile(Session& session, const CommandLine& line) {
  const std::string& verb = line.operands[0];
  const std::string& file = line.operands[1];
  if (verb == "put") {
    std::vector<unsigned char> bytes;
    std::string error;
    if (!ReadSmallFile(file, Q417_SYSFILE_SIZE, bytes, &error)) return session.FailLocal("sysfile put " + file, error);
    // The device call takes a pointer and no length, so a shorter file would have it read past the
    // end of the buffer.
    if (bytes.size() != Q417_SYSFILE_SIZE)
      return session.FailLocal("sysfile put " + file,
                               file + " is not " + std::to_string(Q417_SYSFILE_SIZE) + " bytes long; nothing sent");
    if (ExitStatus status = session.Open(); status != kExitOk) return status;
    const int32_t result = session.Run([&](int32_t port, int32_t viewMode, int32_t baud, int32_t* r) {
      Device().u_ssysfile(nullptr, port, viewMode, baud, bytes.data(), r);
    });
    return result == 0 ? kExitOk : session.Fail("sysfile put " + file, result, DeviceOperation::kSetSysFile);
  }
  if (verb != "get") return UsageError("sysfile: get FILE or put FILE");
  WholeFileOutput output;
  std::string error;
  // Opened before the link, so a target that cannot be written fails before the device is asked.
  // WriteAll runs only after the whole system file was read without an error.
  if (!output.Open(file, &error)) return session.FailLocal("sysfile get " + file, error);
  if (ExitStatus status = session.Open(); status != kExitOk) return status;
  // Sized in full beforehand, because the call is not told how much room there is.
  std::vector<unsigned char> bytes(Q417_SYSFILE_SIZE);
  const int32_t result = session.Run([&](int32_t port, int32_t viewMode, int32_t baud, int32_t* r) {
    Device().u_gsysfile(nullptr, port, viewMode, baud, bytes.data(), r);
  });
  if (result != 0) return session.Fail("sysfile get " + file, result, DeviceOperation::kGetSysFile);
  if (!output.WriteAll(bytes, &error)) return session.FailLocal("sysfile get " + file, error);
  return kExitOk;
}

ExitStatus RunConnect(Session& session, const CommandLine& line) {
  // Reading the version proves that the device answers, and prints it as a side effect. The
  // session is told to keep the link only after that succeeded.
  if (ExitStatus status = RunVersion(session, line); status != kExitOk) return status;
  session.KeepLinked();
  return kExitOk;
}

ExitStatus RunDisconnect(Session& session, const CommandLine&) {
  // The mark is dropped before the call, so it is gone even when the disconnect fails. Unlike the
  // other device commands, this one does not call Open first: it is there to end a link, not to
  // set one up.
  UnmarkLink(session.PortPath());
  const int32_t result = session.Run(CallKind::kProbe, [&](int32_t port, int32_t viewMode, int32_t baud, int32_t* r) {
    Device().u_end(nullptr, port, viewMode, baud, r);
  });
  return result == 0 ? kExitOk : session.Fail("disconnect", result, DeviceOperation::kDisconnect);
}

}  // namespace vantrel
