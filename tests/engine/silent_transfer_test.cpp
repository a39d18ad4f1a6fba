// A device that goes silent in the middle of a transfer: the controller gives up by itself in
// every ViewMode, ends the dialog once, and leaves nothing behind for the next command.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "transfer_fixture.h"

namespace q417::testing {
namespace {

// One transfer that has moved two blocks when the device stops answering at time 0.
struct SilentTransfer {
  const char* what;
  std::function<ControllerHarness&(std::shared_ptr<void>&, int32_t viewMode)> start;
  long giveUpMs;   // after the device's last byte
  bool canAtEnd;   // the give-up tells the device with CAN
  Bytes repeated;  // what goes out again and again meanwhile
  int repeats;     // how often
};

const Bytes kBlock3Of1000 = Block(3, Pattern(1000));

std::vector<SilentTransfer> Transfers() {
  return {
      {"download",
       [](std::shared_ptr<void>& keep, int32_t viewMode) -> ControllerHarness& {
         auto d = std::make_shared<Download>(1000, 0, viewMode);
         d->h.Feed(Block(1, d->file));
         d->h.Feed(Block(2, d->file));
         keep = d;
         return d->h;
       },
       50000, true, kNak, 1 + 4},  // the start NAK and one per expiry but the last
      {"upload",
       [](std::shared_ptr<void>& keep, int32_t viewMode) -> ControllerHarness& {
         auto u = std::make_shared<Upload>(1000, viewMode);
         for (const Bytes& answer : {kNak, kAck, kAck}) u->h.Feed(answer);
         keep = u;
         return u->h;
       },
       100000, false, kBlock3Of1000, 10},
      {"system file",
       [](std::shared_ptr<void>& keep, int32_t viewMode) -> ControllerHarness& {
         auto w = std::make_shared<SysFileWrite>(viewMode);
         for (const Bytes& answer : {kNak, kAck, kAck}) w->h.Feed(answer);
         keep = w;
         return w->h;
       },
       100000, false, Block(3, Pattern(512)), 10},
  };
}

TEST(SilentTransfer, GivesUpWithMinusOneByItselfInEveryViewMode) {
  for (const SilentTransfer& t : Transfers()) {
    // 120 s is a time limit beyond the give-up: the give-up still ends the command.
    for (int32_t viewMode : {-2, -1, 0, 120}) {
      SCOPED_TRACE(std::string(t.what) + ", ViewMode " + std::to_string(viewMode));
      std::shared_ptr<void> keep;
      ControllerHarness& h = t.start(keep, viewMode);
      ASSERT_FALSE(h.dialog.ended);
      EXPECT_EQ(h.RunToEnd(200000), t.giveUpMs);
      EXPECT_EQ(h.Result(), -1);
      EXPECT_FALSE(h.state.commandActive);
      EXPECT_TRUE(h.dialog.timers.empty()) << "both timers stopped";
      EXPECT_EQ(h.link.port.CountOf(t.repeated), t.repeats);
      EXPECT_EQ(h.Writes().back().bytes == kCan, t.canAtEnd);

      // The reader thread, woken when the link stops, finds the dialog ended already.
      h.controller.Finish();
      h.controller.OnReaderExit();
      EXPECT_EQ(h.dialog.ends, 1);
      EXPECT_FALSE(h.state.controllerEnded);

      // The next command is ended by its reader as usual.
      h.dialog.ended = false;
      h.Start(OP_RESET, 0);
      h.Feed(kAck);
      h.Feed(Response(OP_RESET, 0));
      EXPECT_TRUE(h.dialog.ended);
      EXPECT_EQ(h.Result(), 0);
      EXPECT_EQ(h.dialog.ends, 2);
    }
  }
}

TEST(SilentTransfer, TimeLimitShorterThanTheGiveUpStillEndsWithMinusFive) {
  for (const SilentTransfer& t : Transfers()) {
    SCOPED_TRACE(t.what);
    std::shared_ptr<void> keep;
    ControllerHarness& h = t.start(keep, 20);
    EXPECT_EQ(h.RunToEnd(200000), 20000);
    EXPECT_EQ(h.Result(), -5);
    EXPECT_EQ(h.Writes().back().bytes, kCan);
    EXPECT_EQ(h.dialog.ends, 1);
  }
}

}  // namespace
}  // namespace q417::testing
