// Negotiation, cancel and the time limit, on a virtual clock.
#include <gtest/gtest.h>

#include "controller_harness.h"
#include "link/protocol.h"

namespace q417::testing {
namespace {

// These tests play the device and the user against the controller: they feed chunks, move the
// clock, press cancel, and then compare the result, the bytes written and the moment of the end. A
// positive second argument to Start is a time limit in seconds. A cancelled command ends with -3
// and an expired limit with -5. Whether a CAN goes out depends on the phase: negotiation sends
// none, while a command waiting for its response does.
const Bytes kAnswer = {'L', 'N', 'K'};
const Bytes kAck = {ACK}, kCan = {CAN};

TEST(Negotiation, GreetingSplitBetweenCrAndLfIsAnsweredOnce) {
  ControllerHarness h;
  h.Start(OP_NEGO, -2);
  EXPECT_TRUE(h.Writes().empty());
  h.Feed({'T', 'A', 'M', CR});
  EXPECT_TRUE(h.Writes().empty());
  // The LF completes a CR from the previous chunk, so the search for the line end must remember
  // its state between chunks.
  h.Feed({LF, 'x', 'y'});
  EXPECT_EQ(h.link.port.CountOf(kAnswer), 1);
  EXPECT_EQ(h.state.rx.ReceivedCount(), 0);  // the rest of the chunk went with the greeting
  // A repeated greeting gets no second answer, yet the ACK behind it in the same chunk still
  // counts.
  h.Feed({CR, LF, ACK});
  EXPECT_TRUE(h.dialog.ended);
  EXPECT_EQ(h.Result(), 0);
  EXPECT_EQ(h.link.port.CountOf(kAnswer), 1);
  EXPECT_EQ(h.state.currentOp, OP_NEGO);  // the port stays open
}

TEST(Negotiation, StrayLetterBeforeAckFailsThatChunkButALaterAckSucceeds) {
  ControllerHarness h;
  h.Start(OP_NEGO, 0);
  h.Feed({CR, LF});
  // Unlike a repeated greeting, a foreign byte in front of the ACK spoils the whole chunk; the
  // negotiation keeps waiting and does not fail.
  h.Feed({'?', ACK});
  EXPECT_FALSE(h.dialog.ended);
  h.Feed(kAck);
  EXPECT_TRUE(h.dialog.ended);
  EXPECT_EQ(h.Result(), 0);
}

TEST(Negotiation, LongGreetingWithoutLineEndNeverOverflowsAndALaterGreetingIsFound) {
  ControllerHarness h;
  h.Start(OP_NEGO, 0);
  // 6,600 bytes arrive without a line end. The receive buffer has to drop old input and still
  // recognise the CR LF that follows.
  for (int i = 0; i < 50; ++i) h.Feed(Bytes(132, 'g'));
  h.Feed({CR, LF});
  EXPECT_EQ(h.link.port.CountOf(kAnswer), 1);
}

TEST(Negotiation, HasNoWatchdogOnlyTheTimeLimitEndsASilentDevice) {
  ControllerHarness h;
  h.Start(OP_NEGO, 3);
  EXPECT_EQ(h.dialog.timers.count(TIMER_WATCHDOG), 0u);
  const long end = h.RunToEnd();
  EXPECT_EQ(end, 3000);
  EXPECT_EQ(h.Result(), -5);
  EXPECT_EQ(h.state.currentOp, OP_END);     // so the port is closed
  EXPECT_EQ(h.link.port.CountOf(kCan), 0);  // nothing goes to a device that never greeted
}

TEST(Negotiation, ViewModeMinusTwoEnablesCancelAtOnce) {
  ControllerHarness h;
  // Elsewhere the first watchdog tick enables cancel. Negotiation arms no watchdog, so it must be
  // enabled right at the start.
  h.Start(OP_NEGO, -2);
  EXPECT_TRUE(h.dialog.cancelEnabled);
  EXPECT_TRUE(h.dialog.enabled);
  EXPECT_FALSE(h.dialog.shownMinimised);
}

TEST(Cancel, DuringNegotiationEndsAtOnceWithMinusThreeAndClosesThePort) {
  for (bool greeted : {false, true}) {
    ControllerHarness h;
    h.Start(OP_NEGO, -1);
    h.Advance(700);
    if (greeted) h.Feed({CR, LF});
    h.controller.OnCancel();
    EXPECT_TRUE(h.dialog.ended);
    EXPECT_EQ(h.dialog.endedAtMs, 700);
    EXPECT_EQ(h.Result(), -3);
    EXPECT_TRUE(h.dialog.cancelTextShown);
    // The link is stopped in Finish, not in OnCancel, so the operation it was stopped with can be
    // checked only from here on.
    h.controller.Finish();
    EXPECT_EQ(h.link.stoppedWithOp, (std::vector<uint8_t>{OP_END}));
  }
}

TEST(Cancel, WhileResponseAwaitedSendsCanAndEndsWithinTwoSeconds) {
  ControllerHarness h;
  h.Start(OP_RESET, 0);
  h.Advance(100);
  h.Feed(kAck);
  h.Advance(400);
  // OnCancel only leaves a request here; the CAN and the end come together later, which is why the
  // single CAN carries the time of the end.
  h.controller.OnCancel();
  EXPECT_FALSE(h.dialog.ended);
  const long cancelledAt = h.dialog.nowMs;
  const long end = h.RunToEnd();
  EXPECT_EQ(h.Result(), -3);
  EXPECT_LE(end - cancelledAt, 2000);
  const auto cans = h.link.port.TimesOf(kCan);
  ASSERT_EQ(cans.size(), 1u);
  EXPECT_EQ(cans[0], end);
  h.controller.Finish();
  EXPECT_EQ(h.link.stoppedWithOp, (std::vector<uint8_t>{OP_RESET}));  // the port stays open
}

TEST(Cancel, PendingCancelMeetsACompleteResponse) {
  ControllerHarness h;
  // The nines mark the caller's buffer: any copied response byte would replace them.
  char version[8] = {9, 9, 9, 9, 9, 9, 9, 9};
  h.state.outPosition = reinterpret_cast<uint8_t*>(version);
  h.Start(OP_VER, 0);
  h.Feed(kAck);
  h.controller.OnCancel();
  // The response is complete and correct, but the pending cancel wins: CAN goes out in place of
  // the ACK and nothing is copied.
  h.Feed(Response(OP_VER, 0, {1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_TRUE(h.dialog.ended);
  EXPECT_EQ(h.Result(), -3);
  EXPECT_EQ(h.Writes().back().bytes, kCan);
  EXPECT_EQ(version[0], 9);
}

TEST(TimeLimit, ViewModeOneGivesEndOneSecondAndEveryOtherCommandTwo) {
  struct Case {
    // A limit of 1 is raised to two seconds except for OP_END; larger values are used as given,
    // such as 3 for 3000 ms.
    uint8_t op;
    long limitMs;
  } cases[] = {{OP_END, 1000}, {OP_RESET, 2000}, {OP_VER, 2000}, {OP_NEGO, 2000}};
  for (const auto& c : cases) {
    ControllerHarness h;
    h.Start(c.op, 1);
    EXPECT_EQ(h.RunToEnd(), c.limitMs) << int(c.op);
    EXPECT_EQ(h.Result(), -5) << int(c.op);
  }
}

TEST(TimeLimit, SendsCanOutsideTheGreetingAndMinimisesTheDialog) {
  ControllerHarness h;
  h.Start(OP_RESET, 4);
  EXPECT_TRUE(h.dialog.shownMinimised);
  // The ACK takes the command into the wait for its response, so the expiring limit has an
  // exchange to break off with CAN.
  h.Feed(kAck);
  EXPECT_EQ(h.RunToEnd(), 4000);
  EXPECT_EQ(h.Result(), -5);
  EXPECT_EQ(h.Writes().back().bytes, kCan);
}

TEST(Watchdog, EnablesTheDialogAtTheFirstArmedTick) {
  ControllerHarness h;
  h.Start(OP_RESET, -2);
  EXPECT_FALSE(h.dialog.enabled);
  // The watchdog ticks every 500 ms; 499 and then 1 pin the change to that very tick.
  h.Advance(499);
  EXPECT_FALSE(h.dialog.cancelEnabled);
  h.Advance(1);
  EXPECT_TRUE(h.dialog.cancelEnabled);
  EXPECT_TRUE(h.dialog.enabled);
}

}  // namespace
}  // namespace q417::testing
