/*
 * Turns argv into a CommandLine in two passes, driven by one table of options. The first pass
 * splits the arguments into words and options with their values. The second runs once the first
 * word has named the command: it checks that each option belongs to that command and stores it, so
 * an option may stand before the command. The same table yields the option lines of a command's
 * help, and a small second table converts line speeds to codes and back. Both tables are constant,
 * so the functions share no changing state.
 */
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

// Each speed and each code stands here once, which makes BaudCodeFor and BitsPerSecondFor inverses
// of each other. The --baud error text in Apply spells the speeds out again, so a new row needs
// that text changed too.
constexpr BaudRow kBaudRows[] = {
    {38400, 3}, {19200, 4}, {9600, 5}, {4800, 6}, {2400, 7}, {1200, 8}, {600, 9}, {300, 10},
};

// The longest time limit the library takes: ViewMode is a 32-bit count of seconds.
constexpr long kMaxTimeoutSeconds = 86400;

enum class OptionId {
  kPort,
  kBaud,
  kTimeout,
  kVerify,
  kTrace,
  kHelp,
  kRecursive,
  kLong,
  kYes,
  kSync,
  kSet,
  kLevel,
  kGeometry,
  kExclude,
  kNoShortNames,
  kWait,
  kBatch,
  kKeepGoing,
  kForeground,
  kParents,
  kJson,
  kNoClobber,
  kUpdate,
  kDryRun,
  kVerbose,
  kQuiet,
  kDelete,
  kVersion,
  kForce,
  kLog,
  kPersist,
};

struct OptionRow {
  const char* name;  // long form
  char shortName;    // 0 when none
  bool takesValue;
  OptionId id;
  const char* commands;  // space-separated subcommands it belongs to; nullptr: every one
  const char* help;      // for a command's own options: its value's name, two blanks, what it does
};

// Order matters where a long name occurs twice: FindLong stops at the first recursive row, whose
// list covers every command that has the option, while the second row serves only the letter R. So
// `ls -R` and `rm -R` pass and `get -R` is refused, though `get -r` is accepted. A new option also
// needs an OptionId, a case in Apply and a field in CommandLine.
constexpr OptionRow kOptions[] = {
    {"port", 0, true, OptionId::kPort, nullptr, nullptr},
    {"baud", 0, true, OptionId::kBaud, nullptr, nullptr},
    {"timeout", 0, true, OptionId::kTimeout, nullptr, nullptr},
    {"trace", 0, true, OptionId::kTrace, nullptr, nullptr},
    {"help", 'h', false, OptionId::kHelp, nullptr, nullptr},
    {"version", 0, false, OptionId::kVersion, nullptr, nullptr},
    {"wait", 0, true, OptionId::kWait, nullptr, nullptr},
    {"persist", 0, true, OptionId::kPersist, nullptr, nullptr},
    {"recursive", 'r', false, OptionId::kRecursive, "get put rm ls", "  the whole tree"},
    {"recursive", 'R', false, OptionId::kRecursive, "ls rm", nullptr},
    {"long", 'l', false, OptionId::kLong, "ls", "  attributes, date and time, size, and the bytes free"},
    {"json", 0, false, OptionId::kJson, "ls", "  one JSON object a line for each entry"},
    {"parents", 'p', false, OptionId::kParents, "mkdir",
     "  make missing directories on the way; one there is no failure"},
    {"no-clobber", 'n', false, OptionId::kNoClobber, "get put", "  leave a file that is there alone"},
    {"update", 'u', false, OptionId::kUpdate, "get put",
     "  copy only onto a missing file or one older than the source"},
    {"verify", 0, false, OptionId::kVerify, "get put backup restore", "  compare each file after copying it"},
    {"exclude", 0, true, OptionId::kExclude, "get put backup restore diff",
     " PATTERN  leave out names or tree paths that match (case ignored; repeatable)"},
    {"no-short-names", 0, false, OptionId::kNoShortNames, "put restore diff", "  refuse a name that is not 8.3"},
    {"dry-run", 0, false, OptionId::kDryRun, "backup restore", "  say what would be done, and do nothing"},
    {"verbose", 'v', false, OptionId::kVerbose, "backup restore", "  a line for each file and what was done with it"},
    {"quiet", 'q', false, OptionId::kQuiet, "backup restore", "  print nothing when everything succeeded"},
    {"delete", 0, false, OptionId::kDelete, "backup restore diff", "  afterwards remove what the source no longer has"},
    {"force", 0, false, OptionId::kForce, "backup restore", "  a file changed on both sides takes the source's copy"},
    {"log", 0, true, OptionId::kLog, "backup restore", " FILE  append a line for each action done, with the time"},
    {"yes", 'y', false, OptionId::kYes, "format", "  do not ask for confirmation"},
    {"sync", 0, false, OptionId::kSync, "time", "  set the clock to the PC's local time"},
    {"set", 0, true, OptionId::kSet, "time", " TIME  set the clock: YYYY-MM-DD hh:mm:ss or YYMMDDhhmmss"},
    {"level", 0, true, OptionId::kLevel, "format", " N  format level 1, 2 or 3"},
    {"geometry", 0, true, OptionId::kGeometry, "format", " B,S,C,H  the disk's geometry"},
    {"foreground", 'f', false, OptionId::kForeground, "mount", "  stay in the foreground"},
    {"batch", 'b', true, OptionId::kBatch, "shell", " FILE  read the commands from FILE (- standard input)"},
    {"keep-going", 'k', false, OptionId::kKeepGoing, "shell", "  a failed command does not end the batch"},
};

// Compares whole words of the list, so "rm" does not match "rmdir". An empty command accepts every
// option, because a line such as `--help` alone names no command.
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

// Accepts the text only when strtol used it up and the number lies from low to high, both
// included: "12x" stops at the x and is refused, and a number too big for long sets errno. value
// may have changed even when the result is false.
bool ParseNumber(const std::string& text, long low, long high, long& value) {
  // strtol reads "" as 0 with end on the terminator, so without this test `--timeout=` would pass
  // as 0.
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  value = std::strtol(text.c_str(), &end, 10);
  return errno == 0 && *end == '\0' && value >= low && value <= high;
}

// Stores one option in line. A repeated option overwrites the earlier value, so the last one wins,
// except --exclude, which collects them all. Text values are stored as given; only the numeric
// ones are checked here. error is written without a test, so it must not be null.
bool Apply(const OptionRow& row, const std::string& value, CommandLine& line, std::string* error) {
  long number = 0;
  switch (row.id) {
    case OptionId::kPort:
      line.port = value;
      return true;
    case OptionId::kBaud: {
      std::optional<int> code;
      // The range only establishes that the text is a number; the table decides. 14400 lies in the
      // range but has no row, so it is refused with the same message as a word would be.
      if (ParseNumber(value, 1, 1000000, number)) code = BaudCodeFor(number);
      if (!code) {
        *error = "--baud: no line speed " + value + " (38400, 19200, 9600, 4800, 2400, 1200, 600, 300)";
        return false;
      }
      line.baudCode = *code;
      return true;
    }
    case OptionId::kTimeout:
      if (!ParseNumber(value, 0, kMaxTimeoutSeconds, number)) {
        *error = "--timeout: expected whole seconds from 0 to " + std::to_string(kMaxTimeoutSeconds);
        return false;
      }
      line.timeoutSeconds = static_cast<int>(number);
      return true;
    case OptionId::kTrace:
      line.trace = value;
      return true;
    case OptionId::kVerify:
      line.verify = true;
      return true;
    case OptionId::kHelp:
      line.help = true;
      return true;
    case OptionId::kRecursive:
      line.recursive = true;
      return true;
    case OptionId::kLong:
      line.longListing = true;
      return true;
    case OptionId::kYes:
      line.yes = true;
      return true;
    case OptionId::kSync:
      line.syncTime = true;
      return true;
    case OptionId::kSet:
      line.setTime = value;
      return true;
    case OptionId::kLevel:
      if (!ParseNumber(value, 1, 3, number)) {
        *error = "--level: expected 1, 2 or 3";
        return false;
      }
      line.level = static_cast<int>(number);
      return true;
    case OptionId::kGeometry:
      line.geometry = value;
      return true;
    case OptionId::kExclude:
      line.excludes.push_back(value);
      return true;
    case OptionId::kForeground:
      line.foreground = true;
      return true;
    case OptionId::kNoShortNames:
      line.shortNames = false;
      return true;
    case OptionId::kWait:
      if (!ParseNumber(value, 0, kMaxTimeoutSeconds, number)) {
        *error = "--wait: expected whole seconds from 0 to " + std::to_string(kMaxTimeoutSeconds);
        return false;
      }
      line.waitSeconds = static_cast<int>(number);
      return true;
    case OptionId::kBatch:
      line.batchFile = value;
      return true;
    case OptionId::kKeepGoing:
      line.keepGoing = true;
      return true;
    case OptionId::kParents:
      line.parents = true;
      return true;
    case OptionId::kJson:
      line.json = true;
      return true;
    case OptionId::kNoClobber:
      line.noClobber = true;
      return true;
    case OptionId::kUpdate:
      line.update = true;
      return true;
    case OptionId::kDryRun:
      line.dryRun = true;
      return true;
    case OptionId::kVerbose:
      line.verbose = true;
      return true;
    case OptionId::kQuiet:
      line.quiet = true;
      return true;
    case OptionId::kDelete:
      line.deleteExtra = true;
      return true;
    case OptionId::kVersion:
      line.version = true;
      return true;
    case OptionId::kForce:
      line.force = true;
      return true;
    case OptionId::kLog:
      line.logFile = value;
      return true;
    case OptionId::kPersist:
      if (!ParseNumber(value, 1, kMaxTimeoutSeconds, number)) {
        *error = "--persist: expected whole seconds from 1 to " + std::to_string(kMaxTimeoutSeconds);
        return false;
      }
      line.persistSeconds = static_cast<int>(number);
      return true;
  }
  return false;
}

const OptionRow* FindLong(std::string_view name) {
  for (const OptionRow& row : kOptions)
    if (name == row.name) return &row;
  return nullptr;
}

// A row without a letter holds 0, which cannot match: the characters come from an argument, and
// the zero that ends it is not among them.
const OptionRow* FindShort(char name) {
  for (const OptionRow& row : kOptions)
    if (row.shortName == name) return &row;
  return nullptr;
}

}  // namespace

// Makes one line for each matching row that has a help text; a row without one only lends its
// letter. For ls the names become "  -r, -R, --recursive", 21 characters, padded to 24 before the
// description.
std::string OwnOptionsHelp(const std::string& command) {
  std::string text;
  for (const OptionRow& row : kOptions) {
    // Options of every command are passed over first, since BelongsTo would accept them for any
    // command.
    if (!row.commands || !row.help || !BelongsTo(row, command)) continue;
    std::string names = "  ";
    // A short name of the same option on another row (ls -R) is shown with this one.
    for (const OptionRow& other : kOptions)
      if (other.id == row.id && other.shortName && BelongsTo(other, command))
        names += std::string("-") + other.shortName + ", ";
    const std::string_view help = row.help;
    // The first two blanks divide the value's name from the description, so every help text must
    // contain them. In " FILE  append" gap is 5 and " FILE" joins the option's name; an option
    // without a value starts with the blanks, gap is 0 and nothing is joined.
    const size_t gap = help.find("  ");
    names += std::string("--") + row.name + std::string(help.substr(0, gap));
    if (names.size() < 24) names.resize(24, ' ');
    else names += "  ";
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

// A mistake found while splitting leaves line untouched; one found while applying leaves the
// command, the operands and the earlier options in it. Whether the command exists and takes that
// many operands is not checked here.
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
    // A lone "-" is an operand, which get and put use for the standard streams. The empty test
    // must precede the look at arg[0].
    if (operandsOnly || arg == "-" || arg.empty() || arg[0] != '-') {
      words.push_back(arg);
      continue;
    }
    if (arg == "--") {
      operandsOnly = true;
      continue;
    }
    // One word may hold several options: `-vq` gives two entries.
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
      // Testing equals, and not whether the value is empty, keeps `--log=` an empty value that
      // does not swallow the next argument. A next argument that is taken counts as the value even
      // when it starts with '-'.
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
        // The value has used up the word: `-kbjobs` is -k and then -b with "jobs", while `-bk` is
        // -b with the value "k".
        break;
      }
    }
    // The whole word is kept for the message, so `get -lr` is reported as "-lr is not an option of
    // get".
    for (auto& [row, value] : found) given.push_back({row, value, arg});
  }

  if (!words.empty()) {
    line.command = words.front();
    line.operands.assign(words.begin() + 1, words.end());
  }
  // `vantrel -b FILE` is the shell reading FILE.
  const bool batch =
      std::any_of(given.begin(), given.end(), [](const Given& g) { return g.row->id == OptionId::kBatch; });
  // This has to precede the loop below, where -b and -k pass only for shell. With another command
  // named, -b is refused there.
  if (line.command.empty() && batch) line.command = "shell";
  for (const Given& g : given) {
    if (!BelongsTo(*g.row, line.command)) {
      *error = g.spelling + " is not an option of " + line.command;
      return false;
    }
    if (!Apply(*g.row, g.value, line, error)) return false;
    // This tells `--baud 19200` from no --baud at all, as both leave baudCode at 4. -R is recorded
    // as "recursive", like -r.
    line.given.insert(g.row->name);
  }
  return true;
}

}  // namespace vantrel
