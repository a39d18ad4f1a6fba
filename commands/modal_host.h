// Chooses how a command's dialog runs: the plugin's progress dialog on the GUI thread of a
// process with a QApplication, the headless loop otherwise.
#pragma once

#include "commands/command_frame.h"

namespace q417 {

const ModalRunner& DialogRunner();

}  // namespace q417
