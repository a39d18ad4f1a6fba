// The shell's dialogs as the answerers of the executors' questions (console/user_prompts.h).
#pragma once

namespace morvane {

// Installs the name, listing and format dialogs; installing again changes nothing.
void InstallPromptDialogs();

}  // namespace morvane
