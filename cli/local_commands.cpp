// The commands that need no link: ports and config.
#include <cstdio>

#include "cli/commands.h"
#include "cli/network_ports.h"
#include "cli/settings.h"

namespace vantrel {

ExitStatus RunPorts(const CommandLine&, const Settings&) { return static_cast<ExitStatus>(PrintEveryPort(stdout)); }

ExitStatus RunConfig(const CommandLine&, const Settings& settings) {
  std::fputs(SettingsText(settings).c_str(), stdout);
  return kExitOk;
}

}  // namespace vantrel
