#include "emulator/program_options.h"

#include <charconv>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>

#include "emulator/directory_operations.h"
#include "emulator/flash_disk.h"

namespace vsim {
namespace {

// Held as long long so that they can serve directly as ParseInt bounds, which are compared before
// any narrowing to 32 bits.
constexpr long long kInt32Min = std::numeric_limits<int32_t>::min();
constexpr long long kInt32Max = std::numeric_limits<int32_t>::max();

// Succeeds only when the whole text is one decimal number within min..max, both ends included.
// from_chars skips no blanks and takes no plus sign, so " 5" and "+5" fail, while "-5" is read and
// then held against min. On failure value may already hold the number read, so callers must use it
// only after true.
bool ParseInt(const std::string& text, long long min, long long max, long long& value) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // ptr == end refuses trailing characters: "12x" reads as 12 but stops one short of the end.
  // Empty text and numbers too big for long long come back as an error in ec.
  return ec == std::errc() && ptr == end && value >= min && value <= max;
}

// Reads exactly two hex digits per byte, in either case and without separators. The bytes go to
// out as they are read, so a bad digit in a later pair leaves the earlier bytes already replaced.
bool ParseHexBytes(const std::string& text, uint8_t* out, size_t count) {
  // Checking the length first keeps the two-character windows below inside the text.
  if (text.size() != count * 2) return false;
  for (size_t i = 0; i < count; ++i) {
    const char* first = text.data() + 2 * i;
    auto [ptr, ec] = std::from_chars(first, first + 2, out[i], 16);
    // A pair with one good digit, such as "1g", parses without an error but stops early; only the
    // pointer check catches it.
    if (ec != std::errc() || ptr != first + 2) return false;
  }
  return true;
}

// "OP=STATUS", both decimal.
bool ParseStatusFor(const std::string& text, std::map<uint8_t, uint16_t>& statusFor) {
  // The caller has already cut the argument at its first '=', so "--status-for=2=5" arrives here
  // as "2=5" and splits into op 2 and status 5.
  const size_t eq = text.find('=');
  if (eq == std::string::npos) return false;
  long long op = 0, status = 0;
  if (!ParseInt(text.substr(0, eq), 0, 255, op) || !ParseInt(text.substr(eq + 1), 0, 65535, status)) return false;
  // Repeating the option with other ops adds entries; repeating it with the same op replaces the
  // earlier status.
  statusFor[static_cast<uint8_t>(op)] = static_cast<uint16_t>(status);
  return true;
}

// "N" or "N:GAPMS".
bool ParseSplit(const std::string& text, Faults& faults) {
  const size_t colon = text.find(':');
  long long chunk = 0, gap = 0;
  // Without a colon, substr(0, npos) is the whole text, so "64" gives pieces of 64 and leaves the
  // gap at 0. "64:20" gives 64 and 20, while "64:" fails because the empty gap text is no number.
  if (!ParseInt(text.substr(0, colon), 1, 600, chunk)) return false;
  if (colon != std::string::npos && !ParseInt(text.substr(colon + 1), 0, 60000, gap)) return false;
  // Stored only after both parts have parsed, so a bad gap does not leave a new piece size behind.
  faults.splitChunk = static_cast<int>(chunk);
  faults.splitGapMs = static_cast<int>(gap);
  return true;
}

// "K" or "K:FIELD", FIELD one of time, date, value, attributes, name.
bool ParseDamagedEntry(const std::string& text, Faults& faults) {
  static const std::map<std::string, EntryField> kFields = {
      {"time", EntryField::kTime},        {"date", EntryField::kDate},
      {"value", EntryField::kEntryValue}, {"attributes", EntryField::kAttributes},
      {"name", EntryField::kName},
  };
  const size_t colon = text.find(':');
  long long position = 0;
  if (!ParseInt(text.substr(0, colon), 0, std::numeric_limits<int>::max(), position)) return false;
  DamagedEntry damaged{static_cast<size_t>(position), EntryField::kAttributes};
  if (colon != std::string::npos) {
    const auto field = kFields.find(text.substr(colon + 1));
    if (field == kFields.end()) return false;
    damaged.field = field->second;
  }
  faults.damagedEntry = damaged;
  return true;
}

// "KIND:NAME"; the name's bytes go out as they are.
bool ParseFinding(const std::string& text, CheckDiskScript& script) {
  const size_t colon = text.find(':');
  long long kind = 0;
  if (colon == std::string::npos || !ParseInt(text.substr(0, colon), 0, 255, kind)) return false;
  // Only the first colon separates, so the name may itself contain colons: "1:A:B" is kind 1 with
  // the name "A:B". An empty name passes as well.
  const std::string name = text.substr(colon + 1);
  if (name.size() > CheckDiskScript::kMaxNameLength) return false;
  // Appends, so repeated options build up a list in command-line order.
  script.findings.push_back(CheckDiskFinding{static_cast<uint8_t>(kind), name});
  return true;
}

// "DESTROYED:FLOATING".
bool ParseClusters(const std::string& text, CheckDiskScript& script) {
  const size_t colon = text.find(':');
  long long destroyed = 0, floating = 0;
  // Both counts are required, unlike the optional second part in ParseSplit; the limit of 65535 is
  // what the 16-bit fields can hold.
  if (colon == std::string::npos || !ParseInt(text.substr(0, colon), 0, 65535, destroyed) ||
      !ParseInt(text.substr(colon + 1), 0, 65535, floating)) {
    return false;
  }
  script.destroyedClusters = static_cast<uint16_t>(destroyed);
  script.floatingClusters = static_cast<uint16_t>(floating);
  return true;
}

using ValueParser = std::function<bool(const std::string&, ProgramOptions&)>;

// A decimal option stored in the int that field picks out of the options.
ValueParser Int(int& (*field)(ProgramOptions&), long long min, long long max) {
  // field is a plain function that returns a reference into whatever options object it is given,
  // so the table can be built once and used with any ProgramOptions. The bounds are captured by
  // value. They must lie within the range of int, because the cast after the check does not test
  // for it.
  return [field, min, max](const std::string& text, ProgramOptions& o) {
    long long v = 0;
    if (!ParseInt(text, min, max, v)) return false;
    field(o) = static_cast<int>(v);
    return true;
  };
}

using Flag = void (*)(ProgramOptions&);

// The table is built on the first call and shared from then on. The entries capture nothing, which
// is what lets the lambdas convert to the plain function pointer type Flag.
const std::map<std::string, Flag>& Flags() {
  static const std::map<std::string, Flag> flags = {
      {"--verbose", [](ProgramOptions& o) { o.verbose = true; }},
      {"--help", [](ProgramOptions& o) { o.help = true; }},
      {"--silent", [](ProgramOptions& o) { o.server.faults.silent = true; }},
      {"--can-requests", [](ProgramOptions& o) { o.server.faults.canRequests = true; }},
      {"--no-ack-after-answer", [](ProgramOptions& o) { o.server.faults.noAckAfterAnswer = true; }},
      {"--stray-before-ack", [](ProgramOptions& o) { o.server.faults.strayBeforeAck = true; }},
      {"--crlf-before-ack", [](ProgramOptions& o) { o.server.faults.crlfBeforeAck = true; }},
      {"--no-start-nak", [](ProgramOptions& o) { o.server.faults.noStartNak = true; }},
      {"--endless-listing", [](ProgramOptions& o) { o.server.faults.endlessListing = true; }},
  };
  return flags;
}

const std::map<std::string, ValueParser>& Valued() {
  static const std::map<std::string, ValueParser> valued = {
      {"--link",
       [](const std::string& v, ProgramOptions& o) {
         o.server.linkPath = v;
         return !v.empty();
       }},
      {"--tty",
       [](const std::string& v, ProgramOptions& o) {
         o.server.ttyPath = v;
         return !v.empty();
       }},
      {"--greet-interval", Int([](ProgramOptions& o) -> int& { return o.server.device.greetIntervalMs; }, 1, 3600000)},
      {"--pace", Int([](ProgramOptions& o) -> int& { return o.server.paceBaud; }, 1, 10000000)},
      {"--version",
       [](const std::string& v, ProgramOptions& o) {
         return ParseHexBytes(v, o.server.device.version.data(), o.server.device.version.size());
       }},
      {"--nak-requests", Int([](ProgramOptions& o) -> int& { return o.server.faults.nakRequests; }, 0, 1000000)},
      {"--corrupt-responses",
       Int([](ProgramOptions& o) -> int& { return o.server.faults.corruptResponses; }, 0, 1000000)},
      {"--response-delay", Int([](ProgramOptions& o) -> int& { return o.server.faults.responseDelayMs; }, 0, 600000)},
      {"--stray-gap", Int([](ProgramOptions& o) -> int& { return o.server.faults.strayGapMs; }, 0, 60000)},
      {"--split-response", [](const std::string& v, ProgramOptions& o) { return ParseSplit(v, o.server.faults); }},
      {"--wrong-op",
       [](const std::string& v, ProgramOptions& o) {
         long long op = 0;
         if (!ParseInt(v, 0, 255, op)) return false;
         o.server.faults.wrongOp = static_cast<uint8_t>(op);
         return true;
       }},
      {"--status-for",
       [](const std::string& v, ProgramOptions& o) { return ParseStatusFor(v, o.server.faults.statusFor); }},
      {"--root",
       [](const std::string& v, ProgramOptions& o) {
         o.server.device.hostRoot = v;
         return !v.empty();
       }},
      {"--disk-size",
       [](const std::string& v, ProgramOptions& o) {
         long long bytes = 0;
         if (!ParseInt(v, DiskSpace::kClusterBytes, FlashDisk::kMaxSizeBytes, bytes)) return false;
         o.server.device.diskBytes = static_cast<uint32_t>(bytes);
         return true;
       }},
      {"--fill", Int([](ProgramOptions& o) -> int& { return o.server.device.fillFiles; }, 0, FlashDisk::kMaxFillFiles)},
      {"--page-size", Int([](ProgramOptions& o) -> int& { return o.server.faults.pageSize; }, 1, kMaxPageSize)},
      {"--damaged-entry",
       [](const std::string& v, ProgramOptions& o) { return ParseDamagedEntry(v, o.server.faults); }},
      {"--chkdsk-finding",
       [](const std::string& v, ProgramOptions& o) { return ParseFinding(v, o.server.faults.checkDisk); }},
      {"--chkdsk-clusters",
       [](const std::string& v, ProgramOptions& o) { return ParseClusters(v, o.server.faults.checkDisk); }},
      {"--power", Int([](ProgramOptions& o) -> int& { return o.server.device.power; }, kInt32Min, kInt32Max)},
      {"--sysfile",
       [](const std::string& v, ProgramOptions& o) {
         o.server.device.sysFilePath = v;
         return !v.empty();
       }},
      {"--lost-ack-block", Int([](ProgramOptions& o) -> int& { return o.server.faults.lostAckBlock; }, 0, kInt32Max)},
      {"--corrupt-block", Int([](ProgramOptions& o) -> int& { return o.server.faults.corruptBlock; }, 0, kInt32Max)},
      {"--early-eot-after-block",
       Int([](ProgramOptions& o) -> int& { return o.server.faults.earlyEotAfterBlock; }, 0, kInt32Max)},
      {"--announced-size",
       [](const std::string& v, ProgramOptions& o) {
         long long size = 0;
         if (!ParseInt(v, kInt32Min, kInt32Max, size)) return false;
         o.server.faults.announcedSize = static_cast<int32_t>(size);
         return true;
       }},
      {"--nak-block", Int([](ProgramOptions& o) -> int& { return o.server.faults.nakBlock; }, 0, kInt32Max)},
      {"--can-at-block", Int([](ProgramOptions& o) -> int& { return o.server.faults.canAtBlock; }, 0, kInt32Max)},
      {"--silent-after-block",
       Int([](ProgramOptions& o) -> int& { return o.server.faults.silentAfterBlock; }, 0, kInt32Max)},
      {"--claim-entries",
       [](const std::string& v, ProgramOptions& o) {
         long long n = 0;
         if (!ParseInt(v, 0, 65535, n)) return false;
         o.server.faults.claimedEntries = static_cast<uint16_t>(n);
         return true;
       }},
      {"--babble",
       [](const std::string& v, ProgramOptions& o) {
         static const std::map<std::string, Faults::Babble> kPoints = {
             {"after-ack", Faults::Babble::kAfterRequestAck},
             {"at-start-nak", Faults::Babble::kAtDownloadStart},
         };
         const auto point = kPoints.find(v);
         if (point == kPoints.end()) return false;
         o.server.faults.babble = point->second;
         return true;
       }},
  };
  return valued;
}

}  // namespace

// Accepts "--name value" and "--name=value" for options with values, and stops at the first
// argument it cannot use. error may be null and is written only on failure. A plain option given
// twice keeps its last value. Asking for help does not end the walk: later arguments are still
// checked.
bool ParseProgramOptions(const std::vector<std::string>& args, ProgramOptions& options, std::string* error) {
  auto fail = [error](const std::string& message) {
    if (error) *error = message;
    return false;
  };
  for (size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::string value;
    bool inlineValue = false;
    // rfind with position 0 tests for the prefix alone. Only the first '=' separates, so
    // "--link=/tmp/a=b" gives the value "/tmp/a=b".
    if (const size_t eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = name.substr(eq + 1);
      // Must follow the line above, which still needs the text behind the '='.
      name.resize(eq);
      inlineValue = true;
    }
    if (auto flag = Flags().find(name); flag != Flags().end()) {
      if (inlineValue) return fail(name + " takes no value");
      flag->second(options);
      continue;
    }
    auto parser = Valued().find(name);
    if (parser == Valued().end()) return fail("unknown option " + args[i]);
    // inlineValue, not an empty value, decides whether to read on: "--link=" has an empty value
    // that its parser refuses, instead of swallowing the next argument.
    if (!inlineValue) {
      if (i + 1 >= args.size()) return fail(name + " needs a value");
      // Advancing i keeps the value from being read as an option on the next round. It is taken
      // whatever it looks like, so "--power -5" works, and a word starting with "--" would also be
      // taken as the value.
      value = args[++i];
    }
    if (!parser->second(value, options)) return fail("bad value for " + name + ": " + value);
  }
  return true;
}

std::string UsageText() {
  return "usage: vantrel-sim [options]\n"
         "Emulates a Vantrel device on a new pseudo-terminal, prints its path and serves it until\n"
         "SIGINT or SIGTERM.\n"
         "  --link PATH            also publish the line as a symbolic link PATH\n"
         "  --tty PATH             serve this tty instead of a new pseudo-terminal\n"
         "  --greet-interval MS    line silence before each greeting (500)\n"
         "  --version HEX16        the 8 version bytes, e.g. 0105000000000001\n"
         "  --pace BAUD            send no faster than this line speed\n"
         "  --verbose              trace every byte on stderr\n"
         "disk:\n"
         "  --root DIR             load the disk from DIR and write every change back to it\n"
         "  --disk-size BYTES      size of the flash disk (4194304)\n"
         "  --fill N               make N empty files FL000001.DAT... in the root\n"
         "device information:\n"
         "  --power N              the power reading (3300)\n"
         "  --sysfile FILE         the system file: FILE's 512 bytes instead of the text\n"
         "                         \"TAMRIX SYSTEM FILE\", NULs to offset 32, then 0xFF\n"
         "  (the clock starts at the host's local time)\n"
         "faults:\n"
         "  --silent               send nothing at all\n"
         "  --nak-requests K       refuse the next K requests with NAK\n"
         "  --can-requests         refuse every request with CAN\n"
         "  --corrupt-responses K  send the next K responses with a wrong checksum\n"
         "  --split-response N[:MS] send responses in pieces of N bytes, MS apart\n"
         "  --response-delay MS    wait MS between the ACK and the response\n"
         "  --wrong-op OP          answer with this op instead of the request's\n"
         "  --no-ack-after-answer  never acknowledge the negotiation answer\n"
         "  --stray-before-ack     send a letter before the negotiation ACK\n"
         "  --stray-gap MS         ... and the ACK MS after it\n"
         "  --crlf-before-ack      send CR LF before the negotiation ACK\n"
         "  --status-for OP=STATUS fail OP with STATUS (repeatable)\n"
         "  --page-size N          list directories N entries a page instead of 5\n"
         "  --damaged-entry K[:FIELD] send listing entry K (from 0) with FIELD all 0xFF;\n"
         "                         FIELD: time, date, value, attributes (default), name\n"
         "  --chkdsk-finding KIND:NAME  report this problem in every disk check (repeatable)\n"
         "  --chkdsk-clusters D:F  destroyed and floating clusters in the check's summary\n"
         "  --claim-entries N      every listing page claims N entries, whatever it holds\n"
         "  --endless-listing      listings never end: full pages of the entries over and over\n"
         "  --babble POINT         stream 0x00 without end, until the PC's CAN or next request:\n"
         "                         after-ack (a request's ACK, not carried out) or\n"
         "                         at-start-nak (a download's start NAK, instead of block 1)\n"
         "block transfers (K counts the blocks of each transfer from 1):\n"
         "  --lost-ack-block K     download: send block K again after the PC's ACK of it\n"
         "  --corrupt-block K      download: send block K with a wrong sum the first time\n"
         "  --early-eot-after-block K  download: send EOT after block K\n"
         "  --announced-size N     download: announce N bytes, whatever the file holds\n"
         "  --no-start-nak         upload, system file: never ask for the first block\n"
         "  --nak-block K          upload, system file: answer block K once with NAK\n"
         "  --can-at-block K       download: CAN instead of block K; upload, system file:\n"
         "                         CAN instead of the answer to block K\n"
         "  --silent-after-block K nothing goes out once block K is out (download) or\n"
         "                         answered (upload, system file), until the transfer ends\n"
         "  --help                 this help\n"
         "\n"
         "Exit status: 0 stopped by SIGINT or SIGTERM, 1 the line or the disk could not be set up\n"
         "(a --root folder must exist), 2 wrong command line.\n"
         "\n"
         "Environment:\n"
         "  VANTREL_NEGO_ANSWER    the three characters the device answers the negotiation with,\n"
         "                         instead of LNK (as the library expects them)\n"
         "\n"
         "Examples:\n"
         "  vantrel-sim --link ~/vantrel-line &     a device for `vantrel --port ~/vantrel-line`\n"
         "  vantrel-sim --root ~/device-disk        its disk kept in a folder between runs\n"
         "  vantrel-sim --pace 19200 --fill 200     a slow line and a full root directory\n";
}

}  // namespace vsim
