// The controller's dialog in a process without a Qt application: no window, the same
// timers, cancel and results.
#pragma once

#include "commands/command_request.h"
#include "commands/controller_host.h"
#include "link/command_state.h"
#include "platform/headless_loop.h"

namespace q417 {

class HeadlessHost : public ControllerHost {
 public:
  void StartTimer(int id, int periodMs) override { m_loop.StartTimer(id, periodMs); }
  void StopTimer(int id) override { m_loop.StopTimer(id); }
  void EndDialog() override { m_loop.Quit(); }
  void PostEnd() override;
  void ShowDialog(bool) override {}
  bool DialogEnabled() override { return m_enabled; }
  void EnableDialog() override { m_enabled = true; }
  void EnableCancel() override {}

  HeadlessLoop& Loop() { return m_loop; }

 private:
  HeadlessLoop m_loop;
  bool m_enabled = false;
};

// Runs one command's controller in a headless loop on the calling thread.
void RunHeadless(CommandState& state, LinkControl& link, const CommandRequest& request);

}  // namespace q417
