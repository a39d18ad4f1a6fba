// `vantrel shell`: many commands on one link. Interactive on a terminal (a prompt with the
// device's current directory, history kept between sessions, Tab completion), or read from a file (-b FILE) or from
// standard input when that is not a terminal, stopping at the first failure unless -k.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>

#include "cli/device_calls.h"
#include "cli/command_table.h"
#include "cli/commands.h"
#include "cli/device_listing.h"
#include "cli/device_names.h"
#include "cli/holder_start.h"
#include "cli/interrupt_watch.h"
#include "cli/line_editor.h"
#include "cli/local_files.h"
#include "cli/name_escaping.h"
#include "cli/network_ports.h"
#include "cli/settings.h"
#include "cli/shell_history.h"
#include "cli/shell_words.h"
#include "common/pc_cause.h"
#include "q417tov32.h"

namespace vantrel {
namespace {

// usage is an empty string, not null, for a command without operands: its first character is read
// to decide whether a blank goes before it.
struct Builtin {
  const char* name;
  const char* usage;
  const char* summary;
};

// Lookup, help and Tab completion all read this table. A name added here also needs its own branch
// in RunBuiltin, where one without a branch would run as lls.
constexpr Builtin kBuiltins[] = {
    {"pwd", "", "show the device's current directory"},
    {"lcd", "[FOLDER]", "change the PC's current folder (home without FOLDER)"},
    {"lls", "[FOLDER]", "list a PC folder"},
    {"history", "", "show the lines typed so far"},
    {"help", "[COMMAND]", "list the commands, or explain one"},
    {"exit", "", "end the shell (also quit, or Ctrl-D)"},
    {"quit", "", "end the shell"},
};

// Commands that make no sense on the shell's own link.
constexpr const char* kNotInTheShell[] = {"shell", "connect", "disconnect", "config"};

bool IsBuiltin(const std::string& name) {
  return std::any_of(std::begin(kBuiltins), std::end(kBuiltins), [&](const Builtin& b) { return name == b.name; });
}

bool NotInTheShell(const std::string& name) {
  return std::any_of(std::begin(kNotInTheShell), std::end(kNotInTheShell), [&](const char* n) { return name == n; });
}

// The length test comes first, so a word shorter than start never matches. "REPORT.TXT" matches
// "rep", and an empty start matches every word.
bool StartsWithIgnoringCase(const std::string& word, const std::string& start) {
  return word.size() >= start.size() && AsciiUpper(word.substr(0, start.size())) == AsciiUpper(start);
}

// Names in a PC folder, sorted; folders end in '/'.
std::vector<std::string> LocalEntries(const std::string& folder) {
  std::vector<std::string> names = SortedNamesIn(folder.empty() ? "." : folder);
  for (std::string& name : names) {
    // stat follows symbolic links, so a link to a folder gets the '/' too. An entry that stat
    // fails on keeps its plain name.
    struct stat st {};
    if (::stat(JoinLocal(folder, name).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) name += "/";
  }
  return names;
}

// The global options belong to the shell's start: its one link has them.
std::string LinkOptionGiven(const CommandLine& sub) {
  // The parsed line is compared with a default CommandLine. The first option that differs is
  // returned for RunLine's message; an empty string lets the line go on.
  const CommandLine defaults;
  if (sub.port != defaults.port) return "--port";
  if (sub.baudCode != defaults.baudCode) return "--baud";
  if (sub.timeoutSeconds) return "--timeout";
  if (!sub.trace.empty()) return "--trace";
  if (sub.waitSeconds != defaults.waitSeconds) return "--wait";
  return {};
}

// Runs lines from a terminal, a file or standard input over one session. Run reads them, and
// RunLine sends each to RunBuiltin or to a command's handler. m_folder is the shell's own record
// of the device's directory, so the prompt and pwd need no exchange with the device. The session
// and the command line are held by reference and must outlive the Shell.
class Shell {
 public:
  Shell(Session& session, const CommandLine& line) : m_session(session), m_line(line) {}

  ExitStatus Run() {
    // "-b -" is standard input, as a script.
    const bool fromFile = !m_line.batchFile.empty() && m_line.batchFile != "-";
    // Any -b makes this a script, so "-b -" typed at a terminal gets no prompt, no editor and no
    // kept history.
    m_interactive = m_line.batchFile.empty() && ::isatty(STDIN_FILENO);
    std::unique_ptr<std::ifstream> file;
    if (fromFile) {
      file = std::make_unique<std::ifstream>(m_line.batchFile);
      if (!*file)
        return m_session.FailLocal("shell -b " + m_line.batchFile,
                                   "cannot read " + m_line.batchFile + ": " + q417::ErrnoText(errno));
    }
    // Comes after the batch file is opened, so an unreadable file fails before the link is used.
    if (ExitStatus status = StartInRoot(); status != kExitOk) return status;
    // Stays in scope until Run returns, and so spans every command of the loop.
    const SharedLink shared(m_session);
    std::unique_ptr<LineEditor> editor;
    // A script gets an empty path, which makes the history neither load nor store anything.
    ShellHistory kept(m_interactive ? ShellHistory::DefaultPath() : std::string());
    if (m_interactive) {
      editor = std::make_unique<LineEditor>(
          [this] { return Prompt(); },
          [this](const std::string& before, size_t start) { return Completions(before, start); });
      // The lines of earlier sessions, for the arrow keys and `history`.
      for (const std::string& line : kept.Load()) {
        editor->Remember(line);
        m_history.push_back(line);
      }
    }
    ExitStatus worst = kExitOk;
    ExitStatus last = kExitOk;
    // Counts every line read, blank ones and comments included, so the number in the failure
    // message is the line's place in the input.
    for (int number = 1;; ++number) {
      // No value means the end of the input. An empty line is a value: it runs as a success and
      // goes into no history.
      std::optional<std::string> text;
      if (editor) {
        text = editor->ReadLine();
      } else if (std::string read; file ? static_cast<bool>(std::getline(*file, read)) : ReadAnswerLine(read)) {
        text = read;
      }
      // A hang-up or a stop request while waiting for a line ends the shell as cancelled.
      if (SignalEndsShell()) return kExitCancelled;
      if (!text) break;
      if (editor && !text->empty()) {
        editor->Remember(*text);
        kept.Append(*text);
      }
      // Added before the line runs, so `history` lists itself as its last entry. Script lines are
      // kept here too, though not in the file.
      if (!text->empty()) m_history.push_back(*text);
      last = RunLine(*text);
      // Flushed after each line, so output going to a pipe or a file does not wait for the shell's
      // end.
      std::fflush(stdout);
      worst = WorstStatus(worst, last);
      if (m_exit) break;
      // A hang-up or a stop request ends the shell; Ctrl-C only the command it cancelled.
      if (SignalEndsShell()) return WorstStatus(last, kExitCancelled);
      // Only a Ctrl-C at a terminal can still be pending here. Cleared, it does not carry over to
      // the next line.
      ClearInterrupt();
      if (last != kExitOk && !m_interactive && !m_line.keepGoing) {
        PrintFailureLine((file ? m_line.batchFile : std::string("standard input")) + ", line " +
                         std::to_string(number) + ": stopped at the first failure (-k goes on)");
        return last;
      }
    }
    if (editor) std::fputc('\n', stdout);
    // With -k a script reports its worst status even when later lines succeed. A terminal session
    // reports its last line's, and `exit` itself counts as a successful line.
    return m_interactive ? last : worst;
  }

 private:
  // The shell knows the device's directory from the root on.
  ExitStatus StartInRoot() {
    // m_folder already says "\" when the shell is made. That becomes true of the device only once
    // this change of directory succeeds, so a failure here ends Run before any line is read.
    if (ExitStatus status = m_session.Open(); status != kExitOk) return status;
    const int32_t result = m_session.Run([&](int32_t port, int32_t viewMode, int32_t baud, int32_t* r) {
      Device().u_chdir(nullptr, port, viewMode, baud, "\\", r);
    });
    return result == 0 ? kExitOk : m_session.Fail("cd \\", result, DeviceOperation::kChangeDir);
  }

  // Any signal but a Ctrl-C on a terminal, which cancels only the running command.
  bool SignalEndsShell() const {
    const int signal = InterruptSignal();
    // SIGINT gives false at a terminal but true in a script; SIGHUP gives true in both.
    return signal != 0 && (signal != SIGINT || !m_interactive);
  }

  std::string Prompt() const { return "vantrel " + EscapedText(m_folder) + "> "; }

  // Checks the line in full before the handler runs, so a line refused as a usage error sends
  // nothing to the device. The returned status decides in Run whether a script goes on.
  ExitStatus RunLine(const std::string& text) {
    std::vector<std::string> words;
    std::string error;
    if (!SplitWords(text, words, &error)) return UsageError(error);
    if (words.empty()) return kExitOk;
    if (IsBuiltin(words[0])) return RunBuiltin(words);
    // Puts the line into the shape of main's argv, with the program's name first, for
    // ParseCommandLine.
    std::vector<std::string> argvWords = {"vantrel"};
    argvWords.insert(argvWords.end(), words.begin(), words.end());
    std::vector<char*> argv;
    argv.reserve(argvWords.size() + 1);
    // The pointers lead into argvWords' own strings, so that vector must stay unchanged until
    // parsing is done.
    for (std::string& w : argvWords) argv.push_back(w.data());
    CommandLine sub;
    if (!ParseCommandLine(static_cast<int>(argv.size()), argv.data(), sub, &error)) return UsageError(error);
    if (const std::string option = LinkOptionGiven(sub); !option.empty())
      return UsageError(option + " is given when the shell starts, for its whole link");
    const CommandRow* row = FindCommand(sub.command);
    if (!row) return UsageError("no command " + sub.command + " (help lists them)");
    // Stands before the help branch, so `connect --help` is refused here as well.
    if (NotInTheShell(sub.command))
      return UsageError(sub.command + " is not a command of the shell, which holds the link");
    // Comes before the operand count is checked, so `get --help` works without operands.
    if (sub.help) {
      std::fputs(CommandHelp(*row).c_str(), stdout);
      return kExitOk;
    }
    if (!OperandsFit(*row, sub.operands.size()))
      return UsageError(std::string("usage: ") + row->name + " " + row->usage);
    // A row without a handler runs through its local function, which gets no session and a
    // default-made Settings.
    if (!row->handler) return row->local(sub, Settings{});
    // Its answer would be the next line of the script.
    if (sub.command == "format" && !sub.yes && !m_interactive) return UsageError("format in a script needs --yes");
    const ExitStatus status = row->handler(m_session, sub);
    // Follows the device only after it has accepted the change; a failed cd leaves the prompt as
    // it was. From `\DATA`, `cd ..` gives `\`.
    if (status == kExitOk && sub.command == "cd") m_folder = FolderAfterChange(m_folder, sub.operands[0]);
    // A freshly formatted disk has no subdirectories, so the recorded directory goes back to the
    // root.
    if (status == kExitOk && sub.command == "format") m_folder = "\\";
    // After a broken exchange the next command starts a fresh link.
    if (status == kExitLink || status == kExitTimeout) m_session.Close();
    return status;
  }

  ExitStatus RunBuiltin(const std::vector<std::string>& words) {
    const std::string& name = words[0];
    // Tested before any command acts, so `exit --help` explains exit and does not end the shell.
    if (words.size() > 1 && (words[1] == "--help" || words[1] == "-h")) {
      for (const Builtin& b : kBuiltins)
        if (name == b.name) std::printf("Usage: %s%s%s\n%s.\n", b.name, *b.usage ? " " : "", b.usage, b.summary);
      return kExitOk;
    }
    if (name == "exit" || name == "quit") {
      // Only sets the flag: Run leaves its loop after it has flushed the output and taken in this
      // line's status.
      m_exit = true;
      return kExitOk;
    }
    if (name == "pwd") {
      std::printf("%s\n", EscapedText(m_folder).c_str());
      return kExitOk;
    }
    if (name == "history") {
      for (size_t i = 0; i < m_history.size(); ++i) std::printf("%5zu  %s\n", i + 1, EscapedText(m_history[i]).c_str());
      return kExitOk;
    }
    if (name == "help") return Help(words.size() > 1 ? words[1] : std::string());
    // Only lcd and lls get this far; the other names have returned above.
    if (words.size() > 2) return UsageError(name + ": at most one FOLDER");
    if (name == "lcd") {
      const char* home = std::getenv("HOME");
      const std::string folder = words.size() > 1 ? words[1] : std::string(home ? home : "/");
      // Changes the folder of the whole process, so relative PC paths in later get and put lines
      // start from here. The history file is not affected, as its path is absolute.
      if (::chdir(folder.c_str()) != 0)
        return m_session.FailLocal("lcd " + folder, "cannot change to " + folder + ": " + q417::ErrnoText(errno));
      return kExitOk;
    }
    // lls
    const std::string folder = words.size() > 1 ? words[1] : std::string();
    const std::string shown = folder.empty() ? "." : folder;
    struct stat st {};
    // Gives errno when stat fails, 0 for a folder and ENOTDIR for anything else, so `lls` on a
    // plain file is a failure and not an empty list.
    const int error = ::stat(shown.c_str(), &st) != 0 ? errno : S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    if (error != 0) return m_session.FailLocal("lls " + shown, "cannot list " + shown + ": " + q417::ErrnoText(error));
    for (const std::string& entry : LocalEntries(folder)) std::printf("%s\n", EscapedText(entry).c_str());
    return kExitOk;
  }

  ExitStatus Help(const std::string& topic) {
    if (!topic.empty()) {
      const CommandRow* row = FindCommand(topic);
      if (!row || NotInTheShell(topic)) return UsageError("no command " + topic + " in the shell");
      std::fputs(CommandHelp(*row).c_str(), stdout);
      return kExitOk;
    }
    std::string text = "Device commands (COMMAND --help explains one):\n ";
    for (const std::string& name : CommandNames())
      if (!NotInTheShell(name)) text += " " + name;
    text += "\nShell commands:\n";
    for (const Builtin& b : kBuiltins) {
      std::string head = std::string("  ") + b.name + (*b.usage ? " " : "") + b.usage;
      // Pads to 18 columns but leaves at least one blank before the summary: "  help [COMMAND]"
      // grows from 16 characters to 18, while a head of 20 would become 21.
      head.resize(std::max<size_t>(head.size() + 1, 18), ' ');
      text += head + b.summary + "\n";
    }
    std::fputs(text.c_str(), stdout);
    return kExitOk;
  }

  // Tab: a command name first; then PC names after lcd and lls and for put's first operand,
  // device names everywhere else.
  std::vector<std::string> Completions(const std::string& before, size_t wordStart) {
    // Splits the text before the word being completed to learn its position: no words yet means a
    // command name is wanted. The candidates are whole words, with any folder part already typed
    // put back in front.
    const std::string typed = before.substr(wordStart);
    std::vector<std::string> words;
    std::string error;
    SplitWords(before.substr(0, wordStart), words, &error);
    std::vector<std::string> found;
    if (words.empty()) {
      std::vector<std::string> names = CommandNames();
      for (const Builtin& b : kBuiltins) names.push_back(b.name);
      for (const std::string& name : names)
        if (!NotInTheShell(name) && name.compare(0, typed.size(), typed) == 0) found.push_back(name);
      // unique drops only equal neighbours, so the sort must come first. A name found in both
      // tables is then offered once.
      std::sort(found.begin(), found.end());
      found.erase(std::unique(found.begin(), found.end()), found.end());
      return found;
    }
    // Words that start with '-' do not count as operands. After `put -r ` the count is 0 and PC
    // names are offered; after `put -r src ` it is 1 and device names are.
    const size_t operandsBefore = static_cast<size_t>(
        std::count_if(words.begin() + 1, words.end(), [](const std::string& w) { return w.empty() || w[0] != '-'; }));
    const bool local = words[0] == "lcd" || words[0] == "lls" || (words[0] == "put" && operandsBefore == 0);
    return local ? LocalCompletions(typed) : DeviceCompletions(typed);
  }

  static std::vector<std::string> LocalCompletions(const std::string& typed) {
    const size_t slash = typed.rfind('/');
    // For "src/ma" the folder is "src/" and the start "ma", so main.c comes back as "src/main.c".
    // Without a slash the folder is empty and the current one is listed.
    const std::string folder = slash == std::string::npos ? std::string() : typed.substr(0, slash + 1);
    const std::string start = typed.substr(folder.size());
    std::vector<std::string> found;
    for (const std::string& name : LocalEntries(folder))
      if (name.compare(0, start.size(), start) == 0 && !NeedsEscaping(name)) found.push_back(folder + name);
    return found;
  }

  std::vector<std::string> DeviceCompletions(const std::string& typed) {
    // Tab does not open a link. Once a broken exchange has closed it, device names are offered
    // again only after a command has reopened it. A failure further down also gives an empty list,
    // without a message.
    if (!m_session.IsOpen() || Interrupted()) return {};
    // Device paths may be typed with either separator, so the later of the two ends the folder
    // part.
    const size_t cut = typed.find_last_of("/\\");
    const std::string folder = cut == std::string::npos ? std::string() : typed.substr(0, cut + 1);
    const std::string start = typed.substr(folder.size());
    const auto path = DevicePath(folder);
    if (!path) return {};
    std::vector<DeviceEntry> entries;
    if (ListDevice(m_session, EntriesOf(*path), entries) != 0) return {};
    std::vector<std::string> found;
    for (const DeviceEntry& e : entries) {
      const std::string name = ShownName(e.name);
      if (e.IsSelfOrParent() || !Decodable(e.name) || NeedsEscaping(name)) continue;
      // The match ignores case and the device's spelling replaces what was typed: `DATA\re` with
      // an entry REPORT.TXT becomes `DATA\REPORT.TXT`. The folder part stays as typed.
      if (StartsWithIgnoringCase(name, start)) found.push_back(folder + name + (e.IsDirectory() ? "/" : ""));
    }
    std::sort(found.begin(), found.end());
    return found;
  }

  Session& m_session;
  const CommandLine& m_line;
  std::string m_folder = "\\";
  std::vector<std::string> m_history;
  bool m_interactive = false;
  bool m_exit = false;
};

}  // namespace

ExitStatus RunShell(Session& session, const CommandLine& line) { return Shell(session, line).Run(); }

}  // namespace vantrel
