// Watchdog expiries and phase changes in the protocol trace, on the virtual clock.
#include <gtest/gtest.h>

#include "controller_harness.h"
#include "link/protocol.h"
#include "link/protocol_trace.h"
#include "trace_file.h"

namespace q417::testing {
namespace {

TEST(WatchdogTrace, ExpiryIsTracedWithItsPhaseAndRetryAndTheAckMovesThePhase) {
  TraceDir dir;
  const std::string path = dir.Path("trace.log");
  ASSERT_TRUE(trace::Open(path.c_str()));
  ControllerHarness h;
  h.Start(OP_RESET, 0);
  h.Advance(4000);  // two expiries, each resending the request
  h.Feed({ACK});
  trace::Close();

  EXPECT_EQ(h.link.port.CountOf({0x06, 0x00, 0x04, 0x00, 0xF5}), 3);
  const std::vector<std::string> expected = {
      "PHASE GREETING -> REQUEST_ACK",
      "WATCHDOG REQUEST_ACK retry 1",
      "WATCHDOG REQUEST_ACK retry 2",
      "PHASE REQUEST_ACK -> RESPONSE",
  };
  EXPECT_EQ(TraceEvents(path), expected);
}

}  // namespace
}  // namespace q417::testing
