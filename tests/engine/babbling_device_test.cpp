// A device that streams bytes which never make a response or a block: the exchange still
// ends, and a cancel still ends it within two seconds, whatever keeps arriving.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "link/retry_limits.h"
#include "transfer_fixture.h"

namespace q417::testing {
namespace {

// Feeds chunk every everyMs until the dialog ends or forMs have passed.
void Stream(ControllerHarness& h, const Bytes& chunk, long everyMs, long forMs) {
  const long until = h.dialog.nowMs + forMs;
  while (!h.dialog.ended && h.dialog.nowMs < until) {
    h.Feed(chunk);
    h.Advance(everyMs);
  }
}

// The exchange phases the device can babble in, each started on a fresh harness.
struct Phase {
  const char* what;
  std::function<ControllerHarness&(std::shared_ptr<void>&)> start;
};

std::vector<Phase> Phases() {
  return {
      {"after the ACK of a request",
       [](std::shared_ptr<void>& keep) -> ControllerHarness& {
         auto h = std::make_shared<ControllerHarness>();
         h->Start(OP_RESET, 0);
         h->Feed(kAck);
         keep = h;
         return *h;
       }},
      {"after the start NAK of a download",
       [](std::shared_ptr<void>& keep) -> ControllerHarness& {
         auto d = std::make_shared<Download>(1000);
         keep = d;
         return d->h;
       }},
      {"in the middle of a download",
       [](std::shared_ptr<void>& keep) -> ControllerHarness& {
         auto d = std::make_shared<Download>(1000);
         d->h.Feed(Block(1, d->file));
         keep = d;
         return d->h;
       }},
      {"while an upload waits for its start request",
       [](std::shared_ptr<void>& keep) -> ControllerHarness& {
         auto u = std::make_shared<Upload>(1000);
         keep = u;
         return u->h;
       }},
  };
}

TEST(BabblingDevice, FastStreamOfZerosFailsWithCanOnceItExceedsTheLimit) {
  for (const Phase& p : Phases()) {
    SCOPED_TRACE(p.what);
    std::shared_ptr<void> keep;
    ControllerHarness& h = p.start(keep);
    const long from = h.dialog.nowMs;
    Stream(h, Bytes(132, 0), 10, 600000);
    ASSERT_TRUE(h.dialog.ended);
    EXPECT_EQ(h.Result(), -1);
    EXPECT_EQ(h.Writes().back().bytes, kCan);
    // Ended by the byte limit, long before any retry count could end it.
    EXPECT_LE(h.dialog.endedAtMs - from, (kMaxUnansweredBytes / 132 + 1) * 10);
  }
}

TEST(BabblingDevice, SlowStreamThatFillsTheBufferStopsKeepingTheWatchdogOff) {
  // 16 bytes every 400 ms: each chunk used to re-arm the one-second watchdog for ever.
  for (const Phase& p : Phases()) {
    SCOPED_TRACE(p.what);
    std::shared_ptr<void> keep;
    ControllerHarness& h = p.start(keep);
    Stream(h, Bytes(16, 0), 400, 600000);
    ASSERT_TRUE(h.dialog.ended);
    EXPECT_EQ(h.Result(), -1);
    // A download asks five times, each after the buffer filled (about 26 s) and one more second.
    EXPECT_LE(h.dialog.endedAtMs, 150000);
  }
}

TEST(BabblingDevice, CancelEndsWithMinusThreeWithinTwoSecondsWhateverArrives) {
  const Bytes trickles[] = {
      Bytes(16, 0),                    // zeros, as a babbling device sends them
      Bytes{},                         // nothing at all
      Response(OP_RESET, 0),           // a response for another request, and again
      Bytes{OP_RESET, 0, 0x08, 0x02},  // the head of a response that never ends
      Bytes{SOH, 1},                   // the start of a block that never ends
  };
  for (const Phase& p : Phases()) {
    for (const Bytes& trickle : trickles) {
      SCOPED_TRACE(std::string(p.what) + ", trickle of " + std::to_string(trickle.size()));
      std::shared_ptr<void> keep;
      ControllerHarness& h = p.start(keep);
      h.Advance(300);
      h.controller.OnCancel();
      const long cancelledAt = h.dialog.nowMs;
      if (trickle.empty()) {
        h.Advance(5000);
      } else {
        Stream(h, trickle, 100, 5000);
      }
      ASSERT_TRUE(h.dialog.ended);
      EXPECT_EQ(h.Result(), -3);
      EXPECT_LE(h.dialog.endedAtMs - cancelledAt, 2000);
      EXPECT_EQ(h.link.port.CountOf(kCan), 1);
    }
  }
}

TEST(BabblingDevice, ResponseInSinglePiecesJustInsideTheWatchdogStillSucceeds) {
  ControllerHarness h;
  char version[8] = {};
  h.state.outPosition = reinterpret_cast<uint8_t*>(version);
  h.Start(OP_VER, 0);
  h.Feed(kAck);
  const Bytes r = Response(OP_VER, 0, {1, 5, 'T', 'A', 'M', 'R', 'I', 'X'});
  // A one-second arming expires at the second tick after it, 500 to 1000 ms later.
  for (uint8_t byte : r) {
    h.Advance(450);
    ASSERT_FALSE(h.dialog.ended);
    h.Feed({byte});
  }
  EXPECT_TRUE(h.dialog.ended);
  EXPECT_EQ(h.Result(), 0);
  EXPECT_EQ(h.Writes().back().bytes, kAck);
}

TEST(BabblingDevice, DirectoryListingOfManyPagesIsNoBabble) {
  // Every page is answered, so the bytes of a long listing never add up against the limit.
  ControllerHarness h;
  h.Start(OP_DIR, 0, {'*'}, 1);
  Bytes page = {0, 0, 0, 0, 0, 0, 5, 0};
  for (int i = 0; i < 5; ++i) {
    Bytes e(22, 'A');
    e[8] = 0x20;
    page.insert(page.end(), e.begin(), e.end());
  }
  for (int i = 0; i < 100; ++i) {
    h.Feed(kAck);
    h.Feed(Response(OP_DIR, 0, page));
    ASSERT_FALSE(h.dialog.ended) << i;
  }
  EXPECT_EQ(h.state.entryCount, 500);
}

}  // namespace
}  // namespace q417::testing
