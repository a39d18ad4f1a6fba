/*
 * Runs a command's controller on the calling thread, with a loop's timers in place of a window.
 * RunHeadless starts the controller first, feeds it timer ticks until the loop quits, and calls
 * Finish last.
 */
#include "commands/headless_host.h"

#include "commands/controller.h"
#include "commands/running_call.h"

namespace q417 {

void HeadlessHost::PostEnd() {
  // Posted, so the timers are stopped and the loop is left from the loop's own queue and not from
  // inside the caller.
  m_loop.Post([this] {
    m_loop.StopTimer(TIMER_WATCHDOG);
    m_loop.StopTimer(TIMER_LIMIT);
    m_loop.Quit();
  });
}

void RunHeadless(CommandState& state, LinkControl& link, const CommandRequest& request) {
  HeadlessHost host;
  Controller controller(state, link, host);
  controller.Start(request);
  {
    HeadlessLoop& loop = host.Loop();
    // A cancel is posted to the loop instead of calling the controller directly. The inner scope
    // ends this registration before Finish runs.
    RunningCall running([&loop, &controller] { loop.Post([&controller] { controller.OnCancel(); }); });
    loop.Run([&](int id) { controller.OnTimer(id); });
  }
  controller.Finish();
}

}  // namespace q417
