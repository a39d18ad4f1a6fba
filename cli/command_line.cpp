#include "cli/command_line.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <set>
#include <string_view>

namespace vantrel {
namespace {

struct BaudRow {
  long bitsPerSecond;
  int code;
};

constexpr BaudRow kBaudRows[] = {
    {38400, 3}, {19200, 4}, {9600, 5}, {4800, 6}, {2400, 7}, {1200, 8}, {600, 9}, {300, 10},
};

// The longest time limit the library takes: ViewMode is a 32-bit count of seconds.
constexpr long kMaxTimeoutSeconds = 86400;

enum class OptionId {
  Port, Baud, Timeout, Verify, Trace, Help, Recursive, Long, Yes, Sync, Set, Level, Geometry, Exclude,
  NoShortNames, Wait, Batch, KeepGoing, Foreground, Parents, Json, NoClobber, Update, DryRun, Verbose, Quiet,
  Delete, Version, Persist,
};

struct OptionRow {
  const char* name;       // long form
  char shortName;         // 0 when none
  bool takesValue;
  OptionId id;
  const char* commands;   // space-separated subcommands it belongs to; nullptr: every one
  const char* help;       // for a command's own options: its value's name, two blanks, what it does
};

constexpr OptionRow kOptions[] = {
    {"port", 0, true, OptionId::Port, nullptr, nullptr},
    {"baud", 0, true, OptionId::Baud, nullptr, nullptr},
    {"timeout", 0, true, OptionId::Timeout, nullptr, nullptr},
    {"trace", 0, true, OptionId::Trace, nullptr, nullptr},
    {"help", 'h', false, OptionId::Help, nullptr, nullptr},
    {"version", 0, false, OptionId::Version, nullptr, nullptr},
    {"wait", 0, true, OptionId::Wait, nullptr, nullptr},
    {"persist", 0, true, OptionId::Persist, nullptr, nullptr},
    {"recursive", 'r', false, OptionId::Recursive, "get put rm ls", "  the whole tree"},
    {"recursive", 'R', false, OptionId::Recursive, "ls rm", nullptr},
    {"long", 'l', false, OptionId::Long, "ls", "  attributes, date and time, size, and the bytes free"},
    {"json", 0, false, OptionId::Json, "ls", "  one JSON object a line for each entry"},
    {"parents", 'p', false, OptionId::Parents, "mkdir", "  make missing directories on the way; one there is no failure"},
    {"no-clobber", 'n', false, OptionId::NoClobber, "get put", "  leave a file that is there alone"},
    {"update", 'u', false, OptionId::Update, "get put", "  copy only onto a missing file or one older than the source"},
    {"verify", 0, false, OptionId::Verify, "get put backup restore", "  compare each file after copying it"},
    {"exclude", 0, true, OptionId::Exclude, "get put backup restore", " PATTERN  leave out names or tree paths that match (case ignored; repeatable)"},
    {"no-short-names", 0, false, OptionId::NoShortNames, "put restore", "  refuse a name that is not 8.3"},
    {"dry-run", 0, false, OptionId::DryRun, "backup restore", "  say what would be done, and do nothing"},
    {"verbose", 'v', false, OptionId::Verbose, "backup restore", "  a line for each file and what was done with it"},
    {"quiet", 'q', false, OptionId::Quiet, "backup restore", "  print nothing when everything succeeded"},
    {"delete", 0, false, OptionId::Delete, "backup restore", "  afterwards remove what the source no longer has"},
    {"yes", 'y', false, OptionId::Yes, "format", "  do not ask for confirmation"},
    {"sync", 0, false, OptionId::Sync, "time", "  set the clock to the PC's local time"},
    {"set", 0, true, OptionId::Set, "time", " TIME  set the clock: YYYY-MM-DD hh:mm:ss or YYMMDDhhmmss"},
    {"level", 0, true, OptionId::Level, "format", " N  format level 1, 2 or 3"},
    {"geometry", 0, true, OptionId::Geometry, "format", " B,S,C,H  the disk's geometry"},
    {"foreground", 'f', false, OptionId::Foreground, "mount", "  stay in the foreground"},
    {"batch", 'b', true, OptionId::Batch, "shell", " FILE  read the commands from FILE (- standard input)"},
    {"keep-going", 'k', false, OptionId::KeepGoing, "shell", "  a failed command does not end the batch"},
};

bool BelongsTo(const OptionRow& row, const std::string& command) {
  if (!row.commands || command.empty()) return true;
  std::string_view list = row.commands;
  while (!list.empty()) {
    const size_t space = list.find(' ');
    if (list.substr(0, space) == command) return true;
    if (space == std::string_view::npos) break;
    list.remove_prefix(space + 1);
  }
  return false;
}

bool ParseNumber(const std::string& text, long low, long high, long& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  value = std::strtol(text.c_str(), &end, 10);
  return errno == 0 && *end == '\0' && value >= low && value <= high;
}

bool Apply(const OptionRow& row, const std::string& value, CommandLine& line, std::string* error) {
  long number = 0;
  switch (row.id) {
    case OptionId::Port:
      line.port = value;
      return true;
    case OptionId::Baud: {
      std::optional<int> code;
      if (ParseNumber(value, 1, 1000000, number)) code = BaudCodeFor(number);
      if (!code) {
        *error = "--baud: no line speed " + value + " (38400, 19200, 9600, 4800, 2400, 1200, 600, 300)";
        return false;
      }
      line.baudCode = *code;
      return true;
    }
    case OptionId::Timeout:
      if (!ParseNumber(value, 0, kMaxTimeoutSeconds, number)) {
        *error = "--timeout: expected whole seconds from 0 to " + std::to_string(kMaxTimeoutSeconds);
        return false;
      }
      line.timeoutSeconds = static_cast<int>(number);
      return true;
    case OptionId::Trace: line.trace = value; return true;
    case OptionId::Verify: line.verify = true; return true;
    case OptionId::Help: line.help = true; return true;
    case OptionId::Recursive: line.recursive = true; return true;
    case OptionId::Long: line.longListing = true; return true;
    case OptionId::Yes: line.yes = true; return true;
    case OptionId::Sync: line.syncTime = true; return true;
    case OptionId::Set: line.setTime = value; return true;
    case OptionId::Level:
      if (!ParseNumber(value, 1, 3, number)) {
        *error = "--level: expected 1, 2 or 3";
        return false;
      }
      line.level = static_cast<int>(number);
      return true;
    case OptionId::Geometry: line.geometry = value; return true;
    case OptionId::Exclude: line.excludes.push_back(value); return true;
    case OptionId::Foreground: line.foreground = true; return true;
    case OptionId::NoShortNames: line.shortNames = false; return true;
    case OptionId::Wait:
      if (!ParseNumber(value, 0, kMaxTimeoutSeconds, number)) {
        *error = "--wait: expected whole seconds from 0 to " + std::to_string(kMaxTimeoutSeconds);
        return false;
      }
      line.waitSeconds = static_cast<int>(number);
      return true;
    case OptionId::Persist:
      if (!ParseNumber(value, 1, kMaxTimeoutSeconds, number)) {
        *error = "--persist: expected whole seconds from 1 to " + std::to_string(kMaxTimeoutSeconds);
        return false;
      }
      line.persistSeconds = static_cast<int>(number);
      return true;
    case OptionId::Batch: line.batchFile = value; return true;
    case OptionId::KeepGoing: line.keepGoing = true; return true;
    case OptionId::Parents: line.parents = true; return true;
    case OptionId::Json: line.json = true; return true;
    case OptionId::NoClobber: line.noClobber = true; return true;
    case OptionId::Update: line.update = true; return true;
    case OptionId::DryRun: line.dryRun = true; return true;
    case OptionId::Verbose: line.verbose = true; return true;
    case OptionId::Quiet: line.quiet = true; return true;
    case OptionId::Delete: line.deleteExtra = true; return true;
    case OptionId::Version: line.version = true; return true;
  }
  return false;
}

const OptionRow* FindLong(std::string_view name) {
  for (const OptionRow& row : kOptions)
    if (name == row.name) return &row;
  return nullptr;
}

const OptionRow* FindShort(char name) {
  for (const OptionRow& row : kOptions)
    if (row.shortName == name) return &row;
  return nullptr;
}

}  // namespace

std::string OwnOptionsHelp(const std::string& command) {
  std::string text;
  for (const OptionRow& row : kOptions) {
    if (!row.commands || !row.help || !BelongsTo(row, command)) continue;
    std::string names = "  ";
    // A short name of the same option on another row (ls -R) is shown with this one.
    for (const OptionRow& other : kOptions)
      if (other.id == row.id && other.shortName && BelongsTo(other, command))
        names += std::string("-") + other.shortName + ", ";
    const std::string_view help = row.help;
    const size_t gap = help.find("  ");
    names += std::string("--") + row.name + std::string(help.substr(0, gap));
    if (names.size() < 24) names.resize(24, ' '); else names += "  ";
    text += names + std::string(help.substr(gap + 2)) + "\n";
  }
  return text;
}

std::optional<int> BaudCodeFor(long bitsPerSecond) {
  for (const BaudRow& row : kBaudRows)
    if (row.bitsPerSecond == bitsPerSecond) return row.code;
  return std::nullopt;
}

long BitsPerSecondFor(int baudCode) {
  for (const BaudRow& row : kBaudRows)
    if (row.code == baudCode) return row.bitsPerSecond;
  return 0;
}

bool ParseCommandLine(int argc, char** argv, CommandLine& line, std::string* error) {
  struct Given {
    const OptionRow* row;
    std::string value;
    std::string spelling;
  };
  std::vector<Given> given;
  std::vector<std::string> words;
  bool operandsOnly = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (operandsOnly || arg == "-" || arg.empty() || arg[0] != '-') {
      words.push_back(arg);
      continue;
    }
    if (arg == "--") {
      operandsOnly = true;
      continue;
    }
    std::vector<std::pair<const OptionRow*, std::string>> found;  // option, its inline value
    if (arg.rfind("--", 0) == 0) {
      const size_t equals = arg.find('=');
      const std::string name = arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
      const OptionRow* row = FindLong(name);
      if (!row) {
        *error = "unknown option " + arg;
        return false;
      }
      if (equals != std::string::npos && !row->takesValue) {
        *error = "--" + name + " takes no value";
        return false;
      }
      found.emplace_back(row, equals == std::string::npos ? std::string() : arg.substr(equals + 1));
      if (equals == std::string::npos && row->takesValue) {
        if (i + 1 >= argc) {
          *error = "--" + name + " needs a value";
          return false;
        }
        found.back().second = argv[++i];
      }
    } else {
      for (size_t k = 1; k < arg.size(); ++k) {
        const OptionRow* row = FindShort(arg[k]);
        if (!row) {
          *error = std::string("unknown option -") + arg[k];
          return false;
        }
        if (!row->takesValue) {
          found.emplace_back(row, std::string());
          continue;
        }
        // -bFILE, or -b FILE: the value is the rest of the word or the next one.
        if (k + 1 < arg.size()) {
          found.emplace_back(row, arg.substr(k + 1));
        } else if (i + 1 < argc) {
          found.emplace_back(row, argv[++i]);
        } else {
          *error = std::string("-") + arg[k] + " needs a value";
          return false;
        }
        break;
      }
    }
    for (auto& [row, value] : found) given.push_back({row, value, arg});
  }

  if (!words.empty()) {
    line.command = words.front();
    line.operands.assign(words.begin() + 1, words.end());
  }
  // `vantrel -b FILE` is the shell reading FILE.
  const bool batch = std::any_of(given.begin(), given.end(), [](const Given& g) { return g.row->id == OptionId::Batch; });
  if (line.command.empty() && batch) line.command = "shell";
  for (const Given& g : given) {
    if (!BelongsTo(*g.row, line.command)) {
      *error = g.spelling + " is not an option of " + line.command;
      return false;
    }
    if (!Apply(*g.row, g.value, line, error)) return false;
    line.given.insert(g.row->name);
  }
  return true;
}

}  // namespace vantrel
