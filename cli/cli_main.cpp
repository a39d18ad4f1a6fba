#include "cli/cli_main.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli/command_line.h"
#include "cli/command_table.h"
#include "cli/config_file.h"
#include "cli/holder_start.h"
#include "cli/interrupt_watch.h"
#include "cli/network_ports.h"
#include "cli/session.h"
#include "cli/settings.h"
#include "common/pc_cause.h"
#include "common/private_file.h"
#include "q417tov32.h"

namespace vantrel {
namespace {

// The library traces into the file VANTREL_TRACE names; a file it would refuse (one we cannot
// write, a FIFO, a device, a link, another user's file) is said here, before anything is sent.
bool StartTrace(const std::string& path) {
  q417::PcCause cause;
  const int fd = q417::OpenPrivateAppendFile(path, &cause);
  if (fd < 0) {
    PrintFailureLine("--trace " + path + ": " + cause.why);
    return false;
  }
  ::close(fd);
  // NOLINTNEXTLINE(concurrency-mt-unsafe): set on the main thread, while no export runs.
  setenv("VANTREL_TRACE", path.c_str(), 1);
  return true;
}

// Whether standard output is a pipe whose reader has gone (`vantrel backup -v | head`): the
// kernel marks such a write end with POLLERR.
bool ReaderGone() {
  struct stat st {};
  if (::fstat(STDOUT_FILENO, &st) != 0 || !S_ISFIFO(st.st_mode)) return false;
  pollfd out{STDOUT_FILENO, POLLOUT, 0};
  return ::poll(&out, 1, 0) == 1 && (out.revents & POLLERR) != 0;
}

}  // namespace

int CliMain(int argc, char** argv) {
  // Every failure line names the library's cause itself: the library's own would repeat it.
  q417_set_messages(0);
  CommandLine line;
  std::string error;
  if (!ParseCommandLine(argc, argv, line, &error)) return UsageError(error);
  if (line.version) {
    // The library's own word: the one loaded may be newer than the one vantrel was built with.
    std::printf("vantrel %s\nlibq417tov32 %s\n", VANTREL_VERSION, q417_version());
    return kExitOk;
  }
  if (line.command.empty() || line.command == "help") {
    const CommandRow* row = line.operands.empty() ? nullptr : FindCommand(line.operands[0]);
    if (!line.help && line.command.empty()) {
      std::fputs(ProgramHelp().c_str(), stderr);
      return kExitUsage;
    }
    std::fputs(row ? CommandHelp(*row).c_str() : ProgramHelp().c_str(), stdout);
    return kExitOk;
  }
  const CommandRow* row = FindCommand(line.command);
  if (!row) return UsageError("no command " + line.command);
  if (line.help) {
    std::fputs(CommandHelp(*row).c_str(), stdout);
    return kExitOk;
  }
  if (!OperandsFit(*row, line.operands.size()))
    return UsageError(std::string("usage: vantrel ") + row->name + " " + row->usage);
  std::optional<ConfigFile> config = LoadConfig(DefaultConfigPath(), &error);
  if (!config) return UsageError(error);
  const Settings settings = ApplyConfig(*config, line);
  if (row->local) return row->local(line, settings);

  if (!line.trace.empty() && !StartTrace(line.trace)) return kExitLocal;
  // A reader that goes away (`vantrel ls | head -1`) must not kill us before the link is
  // ended: the device would stay linked. The work goes on, and its status is the result.
  std::signal(SIGPIPE, SIG_IGN);
  Session session(line);
  if (!session.SelectPort(&error)) return UsageError(error);
  // A holder is forked while this process has no thread but its own: the child of a threaded
  // process may inherit a lock (the allocator's) held by a thread it does not have.
  if (line.persistSeconds && !session.ViaHolder() && !HoldsItsOwnLink(line.command)) {
    if (const ExitStatus started = StartLinkHolder(line); started != kExitOk) return started;
    session.FindHolder();
  }
  StartInterruptWatch();
  const ExitStatus status = row->handler(session, line);
  const ExitStatus closed = session.Close();
  // As `ls | head` ends: a reader that stopped reading is what was asked for, no error.
  if ((std::fflush(stdout) != 0 || std::ferror(stdout)) && !ReaderGone()) {
    PrintFailureLine(std::string("cannot write the output: ") + q417::ErrnoText(errno));
    if (status == kExitOk && closed == kExitOk) return kExitLocal;
  }
  const ExitStatus last = status != kExitOk ? status : closed;
  // Cancelled by a signal: the status a shell gives a program that signal ended (129 SIGHUP,
  // 130 SIGINT, 143 SIGTERM), so a script can tell a hang-up from Ctrl-C.
  if (last == kExitCancelled && InterruptSignal() != 0) return 128 + InterruptSignal();
  return last;
}

}  // namespace vantrel
