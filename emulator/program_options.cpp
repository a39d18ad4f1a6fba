#include "emulator/program_options.h"

#include <charconv>
#include <cstdint>
#include <functional>
#include <map>

namespace vsim {
namespace {

bool ParseInt(const std::string& text, long long min, long long max, long long& value) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end && value >= min && value <= max;
}

bool ParseHexBytes(const std::string& text, uint8_t* out, size_t count) {
  if (text.size() != count * 2) return false;
  for (size_t i = 0; i < count; ++i) {
    const char* first = text.data() + 2 * i;
    auto [ptr, ec] = std::from_chars(first, first + 2, out[i], 16);
    if (ec != std::errc() || ptr != first + 2) return false;
  }
  return true;
}

// "OP=STATUS", both decimal.
bool ParseStatusFor(const std::string& text, std::map<uint8_t, uint16_t>& statusFor) {
  const size_t eq = text.find('=');
  if (eq == std::string::npos) return false;
  long long op = 0, status = 0;
  if (!ParseInt(text.substr(0, eq), 0, 255, op) || !ParseInt(text.substr(eq + 1), 0, 65535, status)) return false;
  statusFor[static_cast<uint8_t>(op)] = static_cast<uint16_t>(status);
  return true;
}

// "N" or "N:GAPMS".
bool ParseSplit(const std::string& text, Faults& faults) {
  const size_t colon = text.find(':');
  long long chunk = 0, gap = 0;
  if (!ParseInt(text.substr(0, colon), 1, 600, chunk)) return false;
  if (colon != std::string::npos && !ParseInt(text.substr(colon + 1), 0, 60000, gap)) return false;
  faults.splitChunk = static_cast<int>(chunk);
  faults.splitGapMs = static_cast<int>(gap);
  return true;
}

using ValueParser = std::function<bool(const std::string&, ProgramOptions&)>;

// A decimal option stored in the int that field picks out of the options.
ValueParser Int(int& (*field)(ProgramOptions&), long long min, long long max) {
  return [field, min, max](const std::string& text, ProgramOptions& o) {
    long long v = 0;
    if (!ParseInt(text, min, max, v)) return false;
    field(o) = static_cast<int>(v);
    return true;
  };
}

using Flag = void (*)(ProgramOptions&);

const std::map<std::string, Flag>& Flags() {
  static const std::map<std::string, Flag> flags = {
      {"--verbose", [](ProgramOptions& o) { o.verbose = true; }},
      {"--help", [](ProgramOptions& o) { o.help = true; }},
      {"--silent", [](ProgramOptions& o) { o.server.faults.silent = true; }},
      {"--can-requests", [](ProgramOptions& o) { o.server.faults.canRequests = true; }},
      {"--no-ack-after-answer", [](ProgramOptions& o) { o.server.faults.noAckAfterAnswer = true; }},
      {"--stray-before-ack", [](ProgramOptions& o) { o.server.faults.strayBeforeAck = true; }},
      {"--crlf-before-ack", [](ProgramOptions& o) { o.server.faults.crlfBeforeAck = true; }},
  };
  return flags;
}

const std::map<std::string, ValueParser>& Valued() {
  static const std::map<std::string, ValueParser> valued = {
      {"--link", [](const std::string& v, ProgramOptions& o) { o.server.linkPath = v; return !v.empty(); }},
      {"--tty", [](const std::string& v, ProgramOptions& o) { o.server.ttyPath = v; return !v.empty(); }},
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
      {"--status-for", [](const std::string& v, ProgramOptions& o) { return ParseStatusFor(v, o.server.faults.statusFor); }},
  };
  return valued;
}

}  // namespace

bool ParseProgramOptions(const std::vector<std::string>& args, ProgramOptions& options, std::string* error) {
  auto fail = [error](const std::string& message) {
    if (error) *error = message;
    return false;
  };
  for (size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::string value;
    bool inlineValue = false;
    if (const size_t eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = name.substr(eq + 1);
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
    if (!inlineValue) {
      if (i + 1 >= args.size()) return fail(name + " needs a value");
      value = args[++i];
    }
    if (!parser->second(value, options)) return fail("bad value for " + name + ": " + value);
  }
  return true;
}

std::string UsageText() {
  return "usage: vantrel-sim [options]\n"
         "Emulates a Vantrel device on a new pseudo-terminal and prints its path.\n"
         "  --link PATH            also publish the line as a symbolic link PATH\n"
         "  --tty PATH             serve this tty instead of a new pseudo-terminal\n"
         "  --greet-interval MS    line silence before each greeting (500)\n"
         "  --version HEX16        the 8 version bytes, e.g. 0105000000000001\n"
         "  --pace BAUD            send no faster than this line speed\n"
         "  --verbose              trace every byte on stderr\n"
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
         "  --status-for OP=STATUS fail OP with STATUS (repeatable)\n";
}

}  // namespace vsim
