// Random bytes from the device, in every phase: the engine must neither overflow nor crash,
// and must still end the command.
#include <gtest/gtest.h>

#include <random>

#include "controller_harness.h"
#include "link/protocol.h"

namespace q417::testing {
namespace {

TEST(EngineFuzz, RandomInputNeverOverflowsAndTheCommandStillEnds) {
  std::mt19937 rng(417);
  for (int round = 0; round < 300; ++round) {
    ControllerHarness h;
    char version[8];
    h.state.outPosition = reinterpret_cast<uint8_t*>(version);
    const uint8_t ops[] = {OP_NEGO, OP_VER, OP_RESET, OP_END};
    h.Start(ops[round % 4], round % 3 == 0 ? 5 : 0);
    for (int chunk = 0; chunk < 40 && !h.dialog.ended; ++chunk) {
      Bytes bytes(rng() % 140);
      for (auto& b : bytes) b = static_cast<uint8_t>(rng() % 4 == 0 ? ACK : rng());
      h.Feed(bytes);
      h.Advance(rng() % 700);
      ASSERT_LE(h.state.rx.ReceivedCount(), 1023);
    }
    h.RunToEnd(200000);
    // A negotiation without time limit may wait for ever; everything else must have ended.
    const bool mayWaitForEver = ops[round % 4] == OP_NEGO && round % 3 != 0;
    if (!mayWaitForEver) {
      EXPECT_TRUE(h.dialog.ended) << round;
    }
  }
}

}  // namespace
}  // namespace q417::testing
