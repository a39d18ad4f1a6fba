// `vantrel ports` for the ports on other machines: the VANTREL_COM<n> variables that name a
// network port, and whether something answers there.
#pragma once

#include <cstdio>
#include <string>

namespace vantrel {

// Why a network port name cannot be used now: the connection's cause ("connection refused by
// HOST:PORT", ...), or "" when something answers there.
std::string NetworkPortProblem(const std::string& name);

// Prints the network ports named in the environment, COM1 to COM255 in order; nothing when none.
void PrintNetworkPorts(std::FILE* out);

// `vantrel ports`, on the command line and in the shell: the serial ports of this machine,
// then the network ones; the status of the serial ports' report.
int PrintEveryPort(std::FILE* out);

}  // namespace vantrel
