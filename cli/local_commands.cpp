// The commands that need no link: ports and config.
#include <cstdio>

#include "cli/commands.h"
#include "cli/holder_server.h"
#include "cli/name_escaping.h"
#include "cli/network_ports.h"
#include "cli/settings.h"

namespace vantrel {

ExitStatus RunPorts(const CommandLine&, const Settings&) {
  const int status = PrintEveryPort(stdout);
  for (const holder::State& held : RunningHolders())
    std::printf("%s: link holder pid %d (%s), idle %d s%s\n", EscapedText(held.portPath).c_str(), held.pid,
                EscapedText(held.program).c_str(), held.idleSeconds,
                held.queued > 0 ? (", " + std::to_string(held.queued) + " calls running or waiting").c_str() : "");
  return static_cast<ExitStatus>(status);
}

ExitStatus RunConfig(const CommandLine&, const Settings& settings) {
  std::fputs(SettingsText(settings).c_str(), stdout);
  return kExitOk;
}

}  // namespace vantrel
