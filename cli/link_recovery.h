// The negotiation at the start of a run. A device that does not greet may still be linked to
// a program that ended without ending the link (killed, crashed, a `connect` whose mark was
// lost); it answers an end request, and greets again after it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vantrel {

// Seconds each step may take: the first wait for a greeting is short, so a left link costs
// a few seconds; without --timeout the three add up to the whole wait, greetWaitSeconds (the
// config's greet-wait) or 10 s.
struct NegotiationWaits {
  int32_t firstGreeting = 0;
  int32_t endLeftLink = 0;
  int32_t secondGreeting = 0;
};
NegotiationWaits WaitsFor(std::optional<int> timeoutSeconds, std::optional<int> greetWaitSeconds = std::nullopt);

// u_nego on port; when the device does not greet (-5) and mayEndLeftLink, ends the link once
// (u_end), says so on stderr when the device answered that, and negotiates again. The result
// code of the last negotiation; -3 when a signal came.
int32_t Negotiate(int32_t port, int32_t baudCode, const NegotiationWaits& waits, bool mayEndLeftLink,
                  const std::string& portPath);

}  // namespace vantrel
