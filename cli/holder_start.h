// `--persist SECONDS`: a link holder for the port in the background, which keeps the link for
// the programs of the user until SECONDS pass without a call.
#pragma once

#include "cli/command_line.h"
#include "cli/exit_status.h"

namespace vantrel {

// Whether the command keeps a link of its own, which a holder must not take from it.
bool HoldsItsOwnLink(const std::string& command);

// Starts the holder and returns once it serves the port (kExitOk); when its negotiation
// failed, the status it failed with (its line is on stderr already).
ExitStatus StartLinkHolder(const CommandLine& line);

}  // namespace vantrel
