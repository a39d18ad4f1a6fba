// The controller's dialog in a Qt process: the progress dialog of the plugin, reached
// through its C table.
#pragma once

#include "commands/command_request.h"
#include "commands/controller_host.h"
#include "commands/dialog_plugin.h"
#include "link/command_state.h"

namespace q417 {

// Runs one command's controller in the plugin's modal dialog, owned by the QWidget* owner;
// returns when the command has ended. False, with nothing done, when the dialog cannot be
// made.
bool RunInPlugin(const Q417DialogPlugin& plugin, void* owner, CommandState& state, LinkControl& link,
                 const CommandRequest& request);

}  // namespace q417
