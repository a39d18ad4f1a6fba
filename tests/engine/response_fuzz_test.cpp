// A million mutated and random responses through the whole engine: nothing is read or
// written out of bounds (run it in the ASAN build) and every command ends with a code.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "controller_harness.h"
#include "link/packet.h"
#include "link/protocol.h"

namespace q417::testing {
namespace {

TEST(ResponseFuzz, MutatedResponsesNeverEscapeTheBuffersAndEveryCommandEnds) {
  std::mt19937 rng(2026);
  const uint8_t ops[] = {OP_DIR, OP_CHKDSK, OP_VER, OP_DEL, OP_FORMAT, OP_REN};
  long inputs = 0;
  for (int round = 0; inputs < 1'000'000; ++round) {
    ControllerHarness h;
    Bytes out(96, 0xEE);
    int32_t kind = 0x5A5A, counts[3] = {0, 0, 0x5A5A};
    char name[kProblemNameSize + 1];
    name[kProblemNameSize] = 0x5A;
    h.state.outPosition = out.data();
    h.state.outRoom = 64;
    h.state.problemKindOut = &kind;
    h.state.problemNameOut = name;
    h.state.clusterCountsOut = counts;
    const uint8_t op = ops[round % std::size(ops)];
    h.Start(op, 9, {'*'}, op == OP_DIR ? 1 : 0);
    for (int step = 0; step < 30 && !h.dialog.ended; ++step, ++inputs) {
      Bytes body(rng() % 40);
      for (auto& b : body) b = static_cast<uint8_t>(rng() % 3 ? rng() % 8 : rng());
      Bytes r =
          Response(op, static_cast<uint16_t>(rng() % 4 == 0 ? rng() % 3 : 0), body, static_cast<uint8_t>(rng() % 3));
      switch (rng() % 5) {
        case 0:  // a flipped byte, checksum made right again
          r[rng() % (r.size() - 1)] ^= static_cast<uint8_t>(1 + rng() % 255);
          r.back() = PacketChecksum(r.data(), r.size() - 1);
          break;
        case 1:  // cut short
          r.resize(1 + rng() % r.size());
          break;
        case 2:  // trailing garbage
          for (int i = rng() % 20; i > 0; --i) r.push_back(static_cast<uint8_t>(rng()));
          break;
        default:
          break;
      }
      if (rng() % 2) h.Feed({ACK});
      h.Feed(r);
      h.Advance(rng() % 3000);
    }
    h.RunToEnd(60000);
    ASSERT_TRUE(h.dialog.ended) << "round " << round;
    ASSERT_EQ(out[64], 0xEE) << "directory entries past the room";
    ASSERT_EQ(name[kProblemNameSize], 0x5A) << "problem name past its buffer";
    ASSERT_EQ(counts[2], 0x5A5A);
  }
}

}  // namespace
}  // namespace q417::testing
