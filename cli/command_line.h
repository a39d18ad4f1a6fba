// The parsed command line: one subcommand, its operands, and the options given anywhere.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vantrel {

struct CommandLine {
  std::string command;  // "ls", "get", ...; empty when only --help was asked
  std::vector<std::string> operands;

  std::string port = "COM1";  // COMn or a device path
  int baudCode = 4;           // 19200 bit/s
  std::optional<int> timeoutSeconds;
  bool verify = false;
  std::string trace;

  bool help = false;
  bool recursive = false;
  bool longListing = false;
  bool yes = false;
  bool syncTime = false;
  bool foreground = false;
  std::string setTime;
  std::optional<int> level;
  std::string geometry;
  std::vector<std::string> excludes;
  bool shortNames = true;    // off with --no-short-names
  int waitSeconds = 0;       // --wait: how long a held link is waited for
  std::string batchFile;     // -b: the shell's commands come from this file
  bool keepGoing = false;    // -k: a failed shell command does not end the batch
  bool parents = false;      // mkdir -p
  bool json = false;         // ls --json
  bool noClobber = false;    // get/put -n: an existing target is left alone
  bool update = false;       // get/put -u: only onto a missing or older target
  bool dryRun = false;       // backup/restore: say what would be done
  bool verbose = false;      // backup/restore -v: a line per file
  bool quiet = false;        // backup/restore -q: nothing on success
  bool deleteExtra = false;  // backup/restore --delete: mirror the source
  bool force = false;        // backup/restore --force: a conflict takes the source's copy
  std::string logFile;       // backup/restore --log: a line per action appended
  bool version = false;      // --version

  // What the config file may set besides the options above (the command line has no option).
  std::optional<int> greetWaitSeconds;  // how long the negotiation waits for the device
  std::optional<int> deadlineSeconds;   // the response deadline of every device call
  std::optional<int> persistSeconds;    // --persist: a link holder keeps the link this long idle
  std::set<std::string> given;          // the long names of the options on the command line
};

// The help lines of the options that belong to command alone (not those of every command);
// "" when it has none.
std::string OwnOptionsHelp(const std::string& command);

// Parses argv[1..]; on a mistake returns false with *error saying what is wrong.
bool ParseCommandLine(int argc, char** argv, CommandLine& line, std::string* error);

// The library's code for a line speed in bit/s; nullopt for a speed it does not have.
std::optional<int> BaudCodeFor(long bitsPerSecond);
// The line speed in bit/s of a code BaudCodeFor gave.
long BitsPerSecondFor(int baudCode);

}  // namespace vantrel
