// Finds the progress-dialog plugin for a process that runs Qt Widgets, without linking Qt.
#pragma once

#include "commands/dialog_plugin.h"

namespace q417 {

// The plugin's file name; installed in the library's private folder below the library's own
// folder, and beside the library in the build tree.
constexpr char kDialogPluginFile[] = "libq417tov32-dialog.so";
constexpr char kDialogPluginFolder[] = "q417tov32";
// Names another plugin file instead (tests).
constexpr char kDialogPluginVariable[] = "VANTREL_DIALOG_PLUGIN";
// Qt Widgets as the dynamic linker knows it once a Qt program has loaded it.
constexpr char kQtWidgetsLibrary[] = "libQt6Widgets.so.6";

// True when Qt Widgets is loaded in this process.
bool QtWidgetsLoaded();

// The plugin's table, loaded on the first call; nullptr when it cannot be loaded, which the
// first call says once on stderr.
const Q417DialogPlugin* DialogPlugin();

}  // namespace q417
