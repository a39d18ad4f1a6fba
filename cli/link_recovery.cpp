#include "cli/link_recovery.h"

#include <algorithm>

#include "cli/device_calls.h"
#include "cli/interrupt_watch.h"
#include "cli/session.h"
#include "q417tov32.h"

namespace vantrel {
namespace {

// A device that is not linked greets well within this (the emulator after 0.5 s of silence).
constexpr int32_t kFirstGreetingSeconds = 3;
// A linked device answers the end request at once; a silent one must not hold the run up.
constexpr int32_t kEndLeftLinkSeconds = 2;
// Without --timeout or greet-wait the whole negotiation is limited to this.
constexpr int32_t kNegotiationSeconds = 10;

// -3 without calling when a signal came before the call could register.
template <class Call>
int32_t Cancellable(Call&& call) {
  const CancellableCall underWay;
  if (Interrupted()) return Q417_CANCELLED;
  int32_t result = 0;
  call(&result);
  return result;
}

}  // namespace

NegotiationWaits WaitsFor(std::optional<int> timeoutSeconds, std::optional<int> greetWaitSeconds) {
  if (!timeoutSeconds) {
    const int32_t total = greetWaitSeconds.value_or(kNegotiationSeconds);
    if (total > kFirstGreetingSeconds + kEndLeftLinkSeconds)
      return {kFirstGreetingSeconds, kEndLeftLinkSeconds, total - kFirstGreetingSeconds - kEndLeftLinkSeconds};
    timeoutSeconds = total;  // too short for the steps: each is as long as it at most
  }
  // 0 is no limit: the short steps stay short, the last wait is as long as the user asked.
  const int32_t limit = *timeoutSeconds;
  const auto capped = [&](int32_t step) { return limit == 0 ? step : std::min(limit, step); };
  return {capped(kFirstGreetingSeconds), capped(kEndLeftLinkSeconds), limit};
}

int32_t Negotiate(int32_t port, int32_t baudCode, const NegotiationWaits& waits, bool mayEndLeftLink,
                  const std::string& portPath) {
  const auto negotiate = [&](int32_t seconds) {
    return Cancellable([&](int32_t* r) { Device().u_nego(nullptr, port, seconds, baudCode, r); });
  };
  const int32_t first = negotiate(waits.firstGreeting);
  if (first != Q417_TIMEOUT || !mayEndLeftLink) return first;
  const int32_t ended = Cancellable([&](int32_t* r) { Device().u_end(nullptr, port, waits.endLeftLink, baudCode, r); });
  if (ended == Q417_CANCELLED) return Q417_CANCELLED;
  // Only a linked device answers the end request; a silent one is just given more time.
  if (ended >= 0)
    PrintFailureLine("the device on " + portPath +
                     " was still linked (a program ended without ending the link); ended that link, negotiating again");
  return negotiate(waits.secondGreeting);
}

}  // namespace vantrel
