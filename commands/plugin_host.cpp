/*
 * Runs one command inside a dialog reached through a table of C functions. Controller calls go out
 * through the host adapter, which adds the dialog handle; timer and cancel events come back
 * through captureless lambdas whose context leads to the controller. The dialog is created first,
 * then the host, then the controller, and the modal loop is entered only if Start has not already
 * ended the dialog.
 */
#include "commands/plugin_host.h"

#include "commands/controller.h"
#include "commands/running_call.h"

namespace q417 {
namespace {

class PluginHost : public ControllerHost {
 public:
  PluginHost(const Q417DialogPlugin& plugin, void* dialog) : m_plugin(plugin), m_dialog(dialog) {}
  // Owns the dialog handle. In RunInPlugin the controller is declared after the host, so it is
  // destroyed before the dialog.
  ~PluginHost() override { m_plugin.destroy(m_dialog); }
  PluginHost(const PluginHost&) = delete;
  PluginHost& operator=(const PluginHost&) = delete;

  void StartTimer(int id, int periodMs) override { m_plugin.start_timer(m_dialog, id, periodMs); }
  void StopTimer(int id) override { m_plugin.stop_timer(m_dialog, id); }
  void EndDialog() override { m_plugin.end_dialog(m_dialog); }
  void PostEnd() override { m_plugin.post_end(m_dialog); }
  void ShowDialog(bool minimised) override { m_plugin.show_dialog(m_dialog, minimised); }
  bool DialogEnabled() override { return m_plugin.dialog_enabled(m_dialog) != 0; }
  void EnableDialog() override { m_plugin.enable_dialog(m_dialog); }
  void EnableCancel() override { m_plugin.enable_cancel(m_dialog); }
  void Present(const CommandRequest& request, int32_t viewMode) override {
    m_plugin.present(m_dialog, request.packet, sizeof request.packet, viewMode);
  }
  void ShowCancelText() override { m_plugin.show_cancel_text(m_dialog); }
  void PostProgress(int steps) override { m_plugin.post_progress(m_dialog, steps); }

 private:
  const Q417DialogPlugin& m_plugin;
  void* m_dialog;
};

}  // namespace

bool RunInPlugin(const Q417DialogPlugin& plugin, void* owner, CommandState& state, LinkControl& link,
                 const CommandRequest& request) {
  // The dialog calls back into the controller, made after it: the events find it here.
  Controller* controller = nullptr;
  const Q417DialogEvents events = {
      &controller,
      [](void* context, int id) {
        // Null until the controller exists, so an event raised during create is dropped.
        if (Controller* c = *static_cast<Controller**>(context)) c->OnTimer(id);
      },
      [](void* context) {
        if (Controller* c = *static_cast<Controller**>(context)) c->OnCancel();
      },
  };
  void* dialog = plugin.create(owner, &events);
  if (!dialog) return false;
  PluginHost host(plugin, dialog);
  Controller running(state, link, host);
  controller = &running;
  running.Start(request);
  if (!plugin.ended(dialog)) {
    plugin.open_modal(dialog);
    // Its scope closes before the dialog is destroyed, because the callback holds the raw handle.
    RunningCall call([&plugin, dialog] { plugin.post_cancel(dialog); });
    plugin.exec_modal(dialog);
  }
  plugin.stop_timers(dialog);
  running.Finish();
  return true;
}

}  // namespace q417
