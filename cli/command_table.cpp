/*
 * Holds the program's commands in one table and builds the help texts from it. A row carries a
 * command's usage, summary, details, operand limits and function, so a new row reaches the lookup,
 * the list of names, the operand check and the program's help without further change. CommandHelp
 * joins a row with the option lines that OwnOptionsHelp makes from the parser's table. The two
 * tables are tied only by the command's name as text, which must be spelled the same in both. The
 * data is constant and no command is run from here: callers get rows, names, a yes or no, or
 * finished text.
 */
#include "cli/command_table.h"

#include <iterator>

#include "cli/command_line.h"

namespace vantrel {
namespace {

// This is the whole details text of mkdir and rmdir. The rm row ends with the same sentence
// written out, since neighbouring string literals are joined by the compiler but a named array
// cannot take part in that. Change both together.
constexpr const char kEveryOperand[] =
    "Every PATH is done; each that fails is reported, and the exit status is the worst.\n";

// Row order is the order of the program's help and of CommandNames. usage and details must be ""
// and not null when there is nothing to say, because CommandHelp reads their first character. The
// two numbers are the least and the most operands, -1 meaning no upper limit: get takes one or
// two, rm one or more. ports and config have nullptr where the other rows have their function, and
// name theirs in the field after it. The usage text is only printed: kOptions decides which
// options a command accepts, and the two numbers how many operands.
const CommandRow kCommands[] = {
    {"ls", "[-l] [-R] [--json] [PATH]", "list a directory or pattern on the device",
     "Without PATH lists the current directory. Directories end in '/'. -l shows attributes\n"
     "(d directory, r read-only, h hidden, s system, a archive), date and time, size, and the\n"
     "free bytes at the end. -R lists every directory below too, each after a line `DIR:`.\n"
     "--json prints one object a line: {\"name\", \"kind\" (file or directory), \"size\",\n"
     "\"time\" (YYYY-MM-DDThh:mm:ss, the device's local time), \"attributes\" (a list of\n"
     "directory, read-only, hidden, system, archive)}; under -R the name is the path below PATH.\n",
     0, 1, &RunList},
    {"get", "[-r] [-n | -u] [--verify] [--exclude PATTERN] DEVICE [LOCAL | -]",
     "copy a file (or with -r a tree) to the PC",
     "LOCAL defaults to DEVICE's name in the current folder; an existing folder takes the file\n"
     "under its own name; - writes the file to standard output. A DEVICE whose last part is a\n"
     "DOS pattern (*.TXT, A?.*) copies every file it matches into the folder LOCAL (default\n"
     "the current one). -n leaves a PC file that is there alone, -u copies only onto a missing\n"
     "file or one older than the device's. The file arrives with the device's date and time and loses its write\n"
     "permission when it is read-only there. A failed or cancelled transfer leaves no partial\n"
     "file, and a file that was there before stays as it was.\n"
     "-r copies the directory DEVICE into the folder LOCAL (made when missing), skipping files\n"
     "whose size, date and time already match. --verify compares the sizes afterwards.\n",
     1, 2, &RunGet},
    {"put", "[-r] [-n | -u] [--verify] [--exclude PATTERN] [--no-short-names] LOCAL [DEVICE]",
     "copy a file (or with -r a tree) to the device",
     "DEVICE defaults to LOCAL's name in the device's current directory; a DEVICE ending in '/'\n"
     "or '\\' is a directory that takes the file under its own name. The file keeps its date and\n"
     "time. A LOCAL of - reads standard input into DEVICE (through a private temporary file, so\n"
     "a broken input sends nothing). -n leaves a device file that is there alone, -u copies\n"
     "only onto a missing file or one older than LOCAL. -r copies the folder LOCAL into the directory DEVICE (made when missing), skipping\n"
     "files whose size, date and time already match. --verify reads each file back and compares.\n"
     "Device names are 8.3 (at most 8 characters, a dot, at most 3; case is ignored). A longer\n"
     "name is stored under a short name unique in its directory, LongFileName.txt as\n"
     "LONGFI~1.TXT, and the line `LongFileName.txt -> LONGFI~1.TXT` says so; a later run finds\n"
     "that copy again while the file is unchanged. --no-short-names refuses such a name\n"
     "instead. Two PC names that differ only in case (NOTE.TXT, note.txt) are one device name:\n"
     "the second is reported as a clash and skipped.\n",
     1, 2, &RunPut},
    {"rm", "[-r] PATH...", "delete files",
     "A PATH whose last part is a DOS pattern (*.TXT) deletes every file it matches. -r deletes\n"
     "a directory with everything in it (and, with a pattern, the directories it matches).\n"
     "Every PATH is done; each that fails is reported, and the exit status is the worst.\n",
     1, -1, &RunRemove},
    {"mkdir", "[-p] PATH...", "make directories", kEveryOperand, 1, -1, &RunMakeDirectory},
    {"rmdir", "PATH...", "remove empty directories", kEveryOperand, 1, -1, &RunRemoveDirectory},
    {"cd", "PATH", "change the device's current directory", "The device keeps it for later commands.\n", 1, 1,
     &RunChangeDirectory},
    {"cp", "SOURCE TARGET", "copy a file on the device",
     "A TARGET ending in '/' or '\\' is a directory that takes the copy under SOURCE's name. An\n"
     "existing TARGET is not overwritten (the device answers 80, file exists). A SOURCE pattern\n"
     "(*.TXT) copies every file it matches into the directory TARGET.\n",
     2, 2, &RunCopy},
    {"mv", "OLD NEW", "rename a file on the device",
     "A NEW ending in '/' or '\\' is a directory that takes the file under OLD's name. An OLD\n"
     "pattern (*.TXT) moves every file it matches into the directory NEW.\n",
     2, 2, &RunMove},
    {"time", "[--set 'YYYY-MM-DD hh:mm:ss' | --set YYMMDDhhmmss | --sync]", "show or set the device's clock",
     "Shows the clock as YYYY-MM-DD hh:mm:ss (two-digit years up to 50 are 20xx). --set sets it\n"
     "to the time given in that form (years 1951 to 2050) or as twelve digits, --sync to the\n"
     "PC's local time. A date that does not exist (02-30, 25:00) is refused before anything is\n"
     "sent.\n",
     0, 0, &RunTime},
    {"version", "", "show the device's version", "Prints MAJOR.MINOR and the six further version bytes in hex.\n", 0, 0,
     &RunVersion},
    {"power", "", "show the device's power reading", "", 0, 0, &RunPower},
    {"chkdsk", "", "check the flash disk",
     "Prints every problem found (its kind and name), then the destroyed and floating cluster\n"
     "counts.\n",
     0, 0, &RunCheckDisk},
    {"format", "--level N [--geometry B,S,C,H] [--yes]", "format the flash disk",
     "Level 1, 2 or 3. Without --geometry the device's standard geometry is used. Asks for\n"
     "confirmation on the terminal unless --yes is given.\n",
     0, 0, &RunFormat},
    {"sysfile", "get FILE | put FILE", "read or write the 512-byte system file",
     "get writes the device's system file into FILE; put sends FILE, which must be exactly 512\n"
     "bytes long (otherwise nothing is sent).\n",
     2, 2, &RunSystemFile},
    {"backup", "[--verify] [--exclude PATTERN] [--dry-run] [-v | -q] [--delete] [--force] [--log FILE] DIR",
     "copy the whole device into the folder DIR",
     "Incremental: files whose size, date and time already match are skipped. Dates and\n"
     "read-only marks are kept; an interrupted backup leaves no half-written file. A file of the\n"
     "folder whose name differs from the device's only in case is that file's copy.\n"
     "DIR's names file (.vantrel-names, never sent to the device) pairs each PC file with the\n"
     "device file it was copied from or to, with their size, date and time then: a device file\n"
     "goes back into the PC file whose short name it has (LONGFI~1.TXT into LongFileName.txt),\n"
     "and a PC file changed since is not overwritten: `skip NAME` when only the PC's copy\n"
     "changed (restore sends it), `conflict NAME: changed on the PC and on the device` when\n"
     "both did (exit status 8). --force takes the device's copy of either.\n"
     "--dry-run prints `would copy NAME` (and `would delete NAME`) and changes nothing; -v\n"
     "prints a line for every file: copy, up to date, exclude, skip, delete; -q prints nothing\n"
     "unless something failed. --delete makes DIR a mirror: once everything else succeeded, it\n"
     "removes what the device no longer has (names --exclude matches are kept). --log FILE\n"
     "appends a line for every action done (copy, mkdir, delete, skip, conflict) after the\n"
     "local time and the command: `2027-01-03T22:20:58+0000 backup copy A.TXT`.\n",
     1, 1, &RunBackup},
    {"restore",
     "[--verify] [--exclude PATTERN] [--no-short-names] [--dry-run] [-v | -q] [--delete] [--force] [--log FILE] DIR",
     "copy the folder DIR onto the device",
     "Makes missing directories; files whose size, date and time already match are skipped.\n"
     "Names are sent as put -r sends them, and a long name that DIR's names file pairs with a\n"
     "short name gets that one again. A device file changed since the last transfer is not\n"
     "overwritten: skipped when only the device's copy changed (backup brings it), a conflict\n"
     "(exit status 8) when the PC's did too; --force takes the PC's copy. --dry-run, -v, -q,\n"
     "--log and --delete as for backup: --delete removes from the device what DIR no longer\n"
     "has, once the rest succeeded.\n",
     1, 1, &RunRestore},
    {"diff", "[--exclude PATTERN] [--no-short-names] [--delete] DIR", "show what backup and restore of DIR would do",
     "Transfers nothing: prints what `backup DIR` would do as `backup: would copy NAME`, what\n"
     "`restore DIR` would do as `restore: would copy NAME` (and mkdir, delete with --delete), and\n"
     "each file changed on both sides as `conflict NAME: changed on the PC and on the device`.\n"
     "Exit status 0 when the folder and the device agree, 1 when they differ.\n",
     1, 1, &RunDiff},
    {"connect", "", "negotiate and leave the device linked",
     "Prints the device's version. The device stays linked after the program ends, until\n"
     "`vantrel disconnect` or the next command, which ends that link before its own.\n",
     0, 0, &RunConnect},
    {"disconnect", "", "end the device's link",
     "Also brings back a device that a program left linked when it stopped, and ends the link\n"
     "holder of the port (--persist).\n",
     0, 0, &RunDisconnect},
    {"mount", "[-f] MOUNTPOINT", "show the device's disk as a folder",
     "Keeps one link for the mount's life and returns once the folder is ready (-f: stays in\n"
     "the foreground). Files are read and written through a private cache and sent when\n"
     "closed; names are DOS 8.3. `vantrel unmount`, fusermount3 -u, SIGINT or SIGTERM end it.\n",
     1, 1, &RunMount},
    {"unmount", "MOUNTPOINT", "end a mount", "", 1, 1, &RunUnmount},
    {"shell", "[-b FILE] [-k]", "run many commands on one link",
     "Negotiates once and reads commands: the device commands of vantrel --help (without\n"
     "connect and disconnect), and pwd, lcd [FOLDER], lls [FOLDER], history, help [COMMAND],\n"
     "exit. Quotes ('...' or \"...\") keep blanks in a name; '#' starts a comment. The shell\n"
     "starts in the device's root directory and its prompt shows the current one.\n"
     "On a terminal, lines are edited with history, and Tab completes commands, device names\n"
     "and, after lcd, lls and put, PC names. Ctrl-C cancels the running command; Ctrl-D or exit\n"
     "ends the shell.\n"
     "-b FILE reads the commands from FILE (`vantrel -b FILE` alone does the same; -b - reads\n"
     "standard input), as does a shell whose standard input is not a terminal. Such a batch\n"
     "stops at the first command that fails, with its status; -k goes on and exits with the\n"
     "worst. format needs --yes there.\n"
     "While it runs, the shell serves its link to your other vantrel runs on the port (as a\n"
     "holder of --persist does): their commands wait their turn between the shell's own.\n",
     0, 0, &RunShell},
    {"ports", "", "list the PC's serial ports",
     "Shows each port with its by-id names, the USB vendor and product where known, whether you\n"
     "may open it, and whether it reports modem lines (the line probe needs CTS and DSR).\n",
     0, 0, nullptr, &RunPorts},
    {"config", "", "show the settings in effect and where each came from",
     "Shows port, baud, timeout, deadline, greet-wait and persist as this run would use them, each with\n"
     "where it came from: the command line, the config file (its line), or the default. The\n"
     "file is $XDG_CONFIG_HOME/vantrel/config (else ~/.config/vantrel/config): lines of\n"
     "`key = value`, `#` comments, and `[port PATH]` sections whose keys hold for that port:\n"
     "  port = /dev/serial/by-id/usb-...     the port when --port is not given (else COM1)\n"
     "  baud = 38400                         the line speed\n"
     "  timeout = 60                         as --timeout\n"
     "  deadline = 30                        how long a call may wait for the device's answer\n"
     "  greet-wait = 20                      how long the negotiation waits (10)\n"
     "  persist = 300                        as --persist\n"
     "Options on the command line win over the file. A key the file does not know, or a bad\n"
     "value, stops every command with the file, the line and the key named; so does a file\n"
     "that others may write.\n",
     0, 0, nullptr, &RunConfig},
};

// Describes the options whose rows in kOptions have no command list. Those rows carry no help text
// and OwnOptionsHelp passes over them, so this block has to be kept in step with that table by
// hand. The defaults repeat the initial values in CommandLine: port is COM1, and baudCode 4 stands
// for 19200. A --timeout of 0 differs from no --timeout, and the optional field timeoutSeconds
// keeps the two apart. Both ProgramHelp and CommandHelp print the block.
constexpr const char kOptionsHelp[] =
    "Options for every command:\n"
    "  --port COMn|PATH   the serial port: COMn is $VANTREL_COMn or /dev/ttyS(n-1) (default COM1)\n"
    "  --baud BITS        38400, 19200 (default), 9600, 4800, 2400, 1200, 600 or 300\n"
    "  --timeout SECONDS  time limit of each device command, the whole call (default none;\n"
    "                     0 none at all); without it a call gives up when the device has\n"
    "                     answered nothing for 30 s (600 s for format and chkdsk; config:\n"
    "                     deadline), and the negotiation waits 10 s (config: greet-wait)\n"
    "  --trace FILE       append a trace of the serial traffic to FILE\n"
    "  --wait SECONDS     when another program holds the link, wait up to SECONDS for it\n"
    "  --persist SECONDS  keep the link in a link holder for later runs until SECONDS pass\n"
    "                     without a call (`vantrel disconnect` ends it at once)\n"
    "  -h, --help         this help, or a command's own with `vantrel COMMAND --help`\n"
    "  --version          the program's version\n";

// Only ProgramHelp prints this. In the example the short name keeps six letters, so that with ~1
// it fills the eight places before the dot: LONGFI~1, then TXT. The put and backup rows use the
// same example, so a change to the naming rule touches all three texts. The doubled backslash
// prints as one.
constexpr const char kNamesHelp[] =
    "Device names are written with '/' or '\\' between parts; a trailing one names a directory.\n"
    "They are DOS 8.3 names (at most 8 characters, a dot, at most 3; case is ignored): put\n"
    "stores a longer name under a short one (LONGFI~1.TXT) unless --no-short-names. A DOS\n"
    "pattern (*.TXT) stands only in the last part; one in an earlier part is refused.\n";

// Two separate sets of numbers stand here: the program's exit statuses, then the codes of device
// errors. The same number differs between them: 5 is a busy port or link as a status, but access
// denied from the device. The signal statuses follow the shell convention of 128 plus the signal's
// number: SIGHUP (1) gives 129, SIGINT (2) 130, SIGTERM (15) 143. diff also uses 1 to say that the
// sides differ, as its row tells. The backslashes before n and 033 are doubled so that the help
// shows the escapes and does not send those characters to the terminal.
constexpr const char kExitHelp[] =
    "Exit status: 0 done, 1 the device refused, 2 wrong command line, 3 no answer, a broken\n"
    "exchange or a port that cannot be opened, 4 time limit, 5 port or link busy, 6 PC-side\n"
    "problem (a local file, a name), 7 --verify found a difference, 8 backup or restore left a\n"
    "file alone that both sides changed, 130 cancelled (Ctrl-C, or a format not\n"
    "confirmed), 129 and 143 cancelled by SIGHUP and SIGTERM. Every failure prints one line\n"
    "on stderr; device names are shown with control characters escaped (\\n, \\033). A\n"
    "device error adds its meaning and what to do:\n"
    "2 not found, 3 path not found, 5 access denied, 16 the current directory, 39 disk full,\n"
    "80 file exists. Several operands: every one is done, and the status is the worst.\n";

// What the program reads from its environment and the files it keeps: the man page's
// ENVIRONMENT and FILES come from here.
constexpr const char kEnvironmentHelp[] =
    "Environment:\n"
    "  VANTREL_COMn          the path (or rfc2217://HOST:PORT, socket://HOST:PORT) of port COMn\n"
    "  VANTREL_TRACE         a file to append a trace of the serial traffic to (as --trace)\n"
    "  VANTREL_LOCK_SCOPE    machine (default): one call at a time on the machine; port: one\n"
    "                        per port device\n"
    "  VANTREL_SHARED_STATE  the name of the shared link state, instead of q417tov32-UID\n"
    "  VANTREL_NEGO_ANSWER   three printable characters the device expects in the negotiation,\n"
    "                        instead of LNK\n"
    "  XDG_CONFIG_HOME, XDG_STATE_HOME, XDG_CACHE_HOME, XDG_RUNTIME_DIR, HOME\n"
    "                        where the files below are kept\n"
    "  TMPDIR                where put - keeps standard input until it is sent (/tmp)\n";

// A path in round brackets is the place that serves when the variable before it gives none, which
// the config row words with "else". Several names here are repeated in other texts and must agree
// with them: the config file's path in the config row, and q417tov32-UID under
// VANTREL_SHARED_STATE above.
constexpr const char kFilesHelp[] =
    "Files:\n"
    "  $XDG_CONFIG_HOME/vantrel/config (~/.config/vantrel/config)\n"
    "                        the settings (vantrel config --help)\n"
    "  $XDG_STATE_HOME/vantrel/history (~/.local/state/vantrel/history)\n"
    "                        the shell's history\n"
    "  $XDG_CACHE_HOME/vantrel/ (~/.cache/vantrel/)\n"
    "                        the mounts' caches and logs\n"
    "  $XDG_RUNTIME_DIR/vantrel/\n"
    "                        the link holders' sockets\n"
    "  $XDG_RUNTIME_DIR/vantrel-linked* (~/.cache/vantrel/vantrel-linked*)\n"
    "                        a mark for each port left linked by connect\n"
    "  $XDG_RUNTIME_DIR/q417tov32-UID (/run/user/UID/, else /dev/shm/)\n"
    "                        the shared link state: who holds the link, which call runs\n";

// Each example has to stay a line that ParseCommandLine accepts. `--port` may stand before ls
// because options are checked only after the command is known, and PHOTOS/ ends in a slash to name
// a directory. The descriptions are lined up by the blanks in the literals, so a longer example
// means moving them all.
constexpr const char kExamplesHelp[] =
    "Examples:\n"
    "  vantrel ports                                  find the cable's port\n"
    "  vantrel --port /dev/ttyUSB0 ls -l              list the device's root directory\n"
    "  vantrel get MEMO.TXT ~/memo.txt                copy a file to the PC\n"
    "  vantrel put -r photos PHOTOS/                  copy a folder to the device\n"
    "  vantrel backup ~/vantrel-backup                keep a copy of the whole device\n"
    "  vantrel mount ~/vantrel                        the device's disk as a folder\n";

}  // namespace

// The match is exact, case included. An unknown name gives nullptr, and so does the empty one that
// a CommandLine holds when no command was given. Words that only the shell knows, such as pwd, lcd
// and exit, have no row and give nullptr too. The pointer leads into the constant table, so it
// stays valid while the program runs and must not be deleted.
const CommandRow* FindCommand(const std::string& name) {
  // The loop variable must be a reference because its address is returned; the address of a copy
  // would be invalid once the function ended. As name is a std::string, == compares characters,
  // not pointers.
  for (const CommandRow& row : kCommands)
    if (name == row.name) return &row;
  return nullptr;
}

// Gives copies of the names in table order. The list is not narrowed: it includes connect and
// disconnect, which the shell's help leaves out of its commands, and shell itself, so a caller
// that wants fewer must filter.
std::vector<std::string> CommandNames() {
  std::vector<std::string> names;
  for (const CommandRow& row : kCommands) names.push_back(row.name);
  return names;
}

// Checks the number of operands alone, with both limits included. The count leaves out the
// command's own name, as CommandLine::operands does. ls with 0 and 1 passes none or one and
// refuses two; cp with 2 and 2 needs exactly two; rm with 1 and -1 refuses none and has no upper
// limit.
bool OperandsFit(const CommandRow& row, size_t count) {
  // The upper limit can be -1, so the numbers are compared as signed ones; beside a size_t, -1
  // would turn into the largest value.
  const int n = static_cast<int>(count);
  return n >= row.minOperands && (row.maxOperands < 0 || n <= row.maxOperands);
}

// Only the usage lines at the top are fixed text here; the command list is read from the table on
// each call, and the other sections are the constants above.
std::string ProgramHelp() {
  std::string text =
      "Usage: vantrel [OPTIONS] COMMAND [OPERANDS]\n"
      "       vantrel [OPTIONS] -b FILE [-k]   (the shell, reading FILE)\n"
      "Works on a Vantrel device over a serial line, one command per run (or many on one link\n"
      "with `vantrel shell`).\n\nCommands:\n";
  for (const CommandRow& row : kCommands) {
    std::string name = std::string("  ") + row.name;
    // resize pads a short name and would cut a long one. Of the 14 columns two are the leading
    // blanks, so "disconnect", the longest name, reaches column 12 and leaves two blanks. A name
    // of 12 letters would touch its summary, and a longer one would lose its end.
    name.resize(14, ' ');
    text += name + row.summary + "\n";
  }
  // Each block ends with its own newline, so the "\n" between two blocks makes one blank line. The
  // sum has to start from text: a std::string takes the constants one after another, while two
  // character arrays cannot be added.
  return text + "\n" + kOptionsHelp + "\n" + kNamesHelp + "\n" + kExitHelp + "\n" + kEnvironmentHelp + "\n" +
         kFilesHelp + "\n" + kExamplesHelp;
}

// The parts come in a fixed order: usage, summary, details, the command's own options, the options
// of every command. For cd that is "Usage: vantrel cd PATH", "change the device's current
// directory.", the sentence from its details, and then the common options at once.
std::string CommandHelp(const CommandRow& row) {
  // The blank after the name is added only when there is a usage text, so version gives "Usage:
  // vantrel version" with nothing trailing. The summary gets its full stop here, and the rows
  // therefore write it without one.
  std::string text =
      std::string("Usage: vantrel ") + row.name + (*row.usage ? " " : "") + row.usage + "\n" + row.summary + ".\n";
  // power and unmount have "" as details, and the test spares them an empty paragraph. Other
  // details bring their own final newline.
  if (*row.details) text += std::string("\n") + row.details;
  // OwnOptionsHelp gives "" for a command without options of its own, such as cp, and then the
  // heading is left out too. mkdir gets a single line: "  -p, --parents" is 15 characters long and
  // is padded to 24 before its description.
  if (const std::string own = OwnOptionsHelp(row.name); !own.empty()) text += "\nOptions:\n" + own;
  return text + "\n" + kOptionsHelp;
}

}  // namespace vantrel
