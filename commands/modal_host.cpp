#include "commands/modal_host.h"

#include "commands/dialog_plugin_loader.h"
#include "commands/headless_host.h"
#include "commands/link_driver.h"
#include "commands/plugin_host.h"

namespace q417 {

const ModalRunner& DialogRunner() {
  static const ModalRunner runner = [](void* owner, CommandState& state, const CommandRequest& request) {
    // Only a process that already runs Qt Widgets can have a QApplication: the others never
    // load the plugin, nor Qt with it.
    const Q417DialogPlugin* plugin = QtWidgetsLoaded() ? DialogPlugin() : nullptr;
    if (plugin && plugin->gui_ready() && RunInPlugin(*plugin, owner, state, LinkDriver::Instance(), request)) return;
    RunHeadless(state, LinkDriver::Instance(), request);
  };
  return runner;
}

}  // namespace q417
