// The subcommands. Each checks what it can on the PC first, then opens the session, talks
// to the device, and returns the exit status; failures are reported through the session.
#pragma once

#include "cli/command_line.h"
#include "cli/exit_status.h"
#include "cli/session.h"

namespace vantrel {

using CommandHandler = ExitStatus (*)(Session& session, const CommandLine& line);
struct Settings;
// A command that needs no link: it runs before any port is chosen or opened.
using LocalHandler = ExitStatus (*)(const CommandLine& line, const Settings& settings);

ExitStatus RunList(Session&, const CommandLine&);
ExitStatus RunRemove(Session&, const CommandLine&);
ExitStatus RunMakeDirectory(Session&, const CommandLine&);
ExitStatus RunRemoveDirectory(Session&, const CommandLine&);
ExitStatus RunChangeDirectory(Session&, const CommandLine&);
ExitStatus RunCopy(Session&, const CommandLine&);
ExitStatus RunMove(Session&, const CommandLine&);

ExitStatus RunGet(Session&, const CommandLine&);
ExitStatus RunPut(Session&, const CommandLine&);
ExitStatus RunBackup(Session&, const CommandLine&);
ExitStatus RunRestore(Session&, const CommandLine&);
ExitStatus RunDiff(Session&, const CommandLine&);

ExitStatus RunTime(Session&, const CommandLine&);
ExitStatus RunVersion(Session&, const CommandLine&);
ExitStatus RunPower(Session&, const CommandLine&);
ExitStatus RunCheckDisk(Session&, const CommandLine&);
ExitStatus RunFormat(Session&, const CommandLine&);
ExitStatus RunSystemFile(Session&, const CommandLine&);
ExitStatus RunConnect(Session&, const CommandLine&);
ExitStatus RunDisconnect(Session&, const CommandLine&);

ExitStatus RunMount(Session&, const CommandLine&);
ExitStatus RunUnmount(Session&, const CommandLine&);
ExitStatus RunShell(Session&, const CommandLine&);

ExitStatus RunPorts(const CommandLine&, const Settings&);
ExitStatus RunConfig(const CommandLine&, const Settings&);

}  // namespace vantrel
