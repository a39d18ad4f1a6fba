// Requests, acknowledgements, responses and the watchdog, on a virtual clock.
#include <gtest/gtest.h>

#include <functional>

#include "controller_harness.h"
#include "link/protocol.h"

namespace q417::testing {
namespace {

// A command is followed here from its request through the device's ACK to the checked response,
// which the engine acknowledges in turn. A NAK or silence repeats the request, and a damaged
// response is refused with NAK, both up to a fixed number of tries. Zero and positive results are
// the device's status; negative ones come from the engine. Once the exchange is decided the end
// still has to reach the dialog, and Finish then releases the link, draining it first where the
// device may still be sending.
const Bytes kResetRequest = {0x06, 0x00, 0x04, 0x00, 0xF5};
const Bytes kEndRequest = {0x00, 0x00, 0x04, 0x00, 0xFB};
const Bytes kVersionRequest = {0x07, 0x00, 0x04, 0x00, 0xF4};
const Bytes kAck = {ACK}, kNak = {NAK}, kCan = {CAN};

TEST(RequestExchange, SilentDeviceGetsTheRequestSixTimesTwoSecondsApartThenMinusOne) {
  ControllerHarness h;
  h.Start(OP_RESET, 0);
  const long end = h.RunToEnd();
  EXPECT_EQ(h.Result(), -1);
  // One request and five repeats. The sixth also gets its full two seconds, which puts the end at
  // 12000 and not at 10000.
  EXPECT_EQ(h.link.port.TimesOf(kResetRequest), (std::vector<long>{0, 2000, 4000, 6000, 8000, 10000}));
  EXPECT_EQ(end, 12000);
  EXPECT_EQ(h.link.port.CountOf(kCan), 0);
}

TEST(RequestExchange, FiveRefusalsThenAckSendsSixTimesAndSucceeds) {
  ControllerHarness h;
  h.Start(OP_RESET, 0);
  // Each NAK triggers one repeat at once: 1 + 5 = 6 requests, the last one allowed.
  for (int i = 0; i < 5; ++i) h.Feed(kNak);
  EXPECT_EQ(h.link.port.CountOf(kResetRequest), 6);
  h.Feed(kAck);
  h.Feed(Response(OP_RESET, 0));
  EXPECT_TRUE(h.dialog.ended);
  EXPECT_EQ(h.Result(), 0);
  EXPECT_EQ(h.link.port.CountOf(kAck), 1);
}

TEST(RequestExchange, SixthRefusalEndsWithMinusOneWithoutCan) {
  ControllerHarness h;
  h.Start(OP_RESET, 0);
  // The first five refusals use up the repeats, so the sixth ends the command and no seventh
  // request is sent.
  for (int i = 0; i < 6; ++i) h.Feed(kNak);
  EXPECT_TRUE(h.dialog.ended);
  EXPECT_EQ(h.Result(), -1);
  EXPECT_EQ(h.link.port.CountOf(kResetRequest), 6);
  EXPECT_EQ(h.link.port.CountOf(kCan), 0);
}

TEST(RequestExchange, LeftoverOfABlockBrokenOffIsNeitherARefusalNorACan) {
  // What the line still carries when the last command ended in the middle of a block.
  Bytes tail(100);
  // The pattern contains no ACK (0x06) in its 100 bytes; i * 37 + 11 would first reach it at i =
  // 159. An accidental ACK would move the command on and defeat the test.
  for (size_t i = 0; i < tail.size(); ++i) tail[i] = static_cast<uint8_t>(i * 37 + 11);
  // Both control bytes sit among other data, also when cut into sevens: the NAK falls inside bytes
  // 7 to 13, the CAN at the end of bytes 14 to 20. Only a chunk without foreign bytes may count as
  // a refusal or a CAN.
  tail[10] = NAK, tail[20] = CAN;
  struct Case {
    const char* what;
    std::vector<Bytes> chunks;
  } cases[] = {
      {"in one chunk", {tail}},
      {"in chunks of seven", {}},
      // A paced line delivers it byte by byte: the head of the next block.
      {"byte by byte", {{SOH}, {0xCC}, {0x34}, {0x00}, {0x5A}}},
  };
  // Fourteen chunks of seven and a last one of two. The index 1 ties this loop to the second row
  // of the table.
  for (size_t i = 0; i < tail.size(); i += 7)
    cases[1].chunks.push_back(Bytes(tail.begin() + i, tail.begin() + std::min(i + 7, tail.size())));
  for (const auto& c : cases) {
    ControllerHarness h;
    h.Start(OP_END, 0);
    for (const Bytes& chunk : c.chunks) h.Feed(chunk);
    EXPECT_FALSE(h.dialog.ended) << c.what;
    EXPECT_EQ(h.link.port.CountOf(kEndRequest), 1) << c.what;
    // The command must still be waiting for its ACK after the noise, with no try used up.
    h.Feed(kAck);
    h.Feed(Response(OP_END, 0));
    EXPECT_EQ(h.Result(), 0) << c.what;
    EXPECT_EQ(h.link.port.CountOf(kEndRequest), 1) << c.what;
  }
}

TEST(RequestExchange, RefusalOnItsOwnIsResentAtOnceAndNoiseWaitsForTheWatchdog) {
  ControllerHarness h;
  h.Start(OP_RESET, 0);
  h.Advance(300);
  h.Feed(kNak);
  EXPECT_EQ(h.link.port.TimesOf(kResetRequest), (std::vector<long>{0, 300}));
  h.Advance(200);
  h.Feed({'x'});
  EXPECT_EQ(h.link.port.CountOf(kResetRequest), 2) << "a stray byte is no refusal";
  // The ticks run from the start of the command, not from the resend, so the third request falls
  // on the tick at 2000, 1700 ms after the second.
  h.Advance(2000);
  // Two seconds after the resend, on the half-second tick.
  EXPECT_EQ(h.link.port.TimesOf(kResetRequest), (std::vector<long>{0, 300, 2000})) << "the watchdog resends";
}

TEST(RequestExchange, OnlyACommandThatFailedOnTheOpenLinkDrainsWhatTheDeviceStillSends) {
  struct Case {
    const char* what;
    uint8_t op;
    int32_t viewMode;
    std::function<void(ControllerHarness&)> act;
    int drains;
  } cases[] = {
      {"success", OP_RESET, 0, [](ControllerHarness& h) { h.Feed(kAck), h.Feed(Response(OP_RESET, 0)); }, 0},
      {"device status", OP_RESET, 0, [](ControllerHarness& h) { h.Feed(kAck), h.Feed(Response(OP_RESET, 5)); }, 0},
      {"time limit", OP_RESET, 3, [](ControllerHarness& h) { h.Feed(kAck), h.RunToEnd(); }, 1},
      {"cancel", OP_RESET, 0, [](ControllerHarness& h) { h.Feed(kAck), h.controller.OnCancel(), h.RunToEnd(); }, 1},
      {"retries", OP_RESET, 0, [](ControllerHarness& h) { h.RunToEnd(); }, 1},
      {"end request: the port closes", OP_END, 0, [](ControllerHarness& h) { h.RunToEnd(); }, 0},
      {"negotiation: the port closes", OP_NEGO, 2, [](ControllerHarness& h) { h.RunToEnd(); }, 0},
      {"another process's port", OP_RESET, 0, nullptr, 0},
  };
  // A complete response leaves the line quiet, even with an error status, so nothing is drained.
  // The failures on an open link drain once; where the port closes or was never ours there is
  // nothing to keep in step.
  for (const auto& c : cases) {
    ControllerHarness h;
    // The row without an action stands for the foreign port: Start alone already ends that
    // command.
    h.link.otherOwner = c.act == nullptr;
    h.Start(c.op, c.viewMode);
    if (c.act) c.act(h);
    ASSERT_TRUE(h.dialog.ended) << c.what;
    // The drain happens in Finish, so the count means something only after this call.
    h.controller.Finish();
    EXPECT_EQ(h.link.drains, c.drains) << c.what;
  }
}

TEST(RequestExchange, GreetingOfADeviceThatRestartedEndsTheVersionProbeAtOnce) {
  // A device that restarted greets and answers no request until it is negotiated again.
  const Bytes greeting = {'T', 'A', 'M', 'R', 'I', 'X', CR, LF};
  struct Case {
    const char* what;
    std::vector<Bytes> chunks;
  } cases[] = {
      {"in one chunk", {greeting}},
      {"split between CR and LF", {{'T', 'A', 'M', 'R', 'I', 'X', CR}, {LF}}},
      {"after leftover bytes, with bytes after it", {{SOH, 0xCC, 0x34}, {'T', 'A', 'M', CR, LF, 'T', 'A'}}},
      {"byte by byte", {}},
  };
  // One chunk per byte puts CR and LF in separate chunks. The index 3 ties this loop to the last
  // row.
  for (uint8_t b : greeting) cases[3].chunks.push_back({b});
  for (const auto& c : cases) {
    ControllerHarness h;
    h.Start(OP_VER, 0);
    h.Advance(500);
    for (const Bytes& chunk : c.chunks) h.Feed(chunk);
    EXPECT_TRUE(h.dialog.ended) << c.what;
    EXPECT_EQ(h.dialog.endedAtMs, 500) << c.what;
    // The quick -1 spares the six tries that a silent device would cost, 12 seconds in all, before
    // the caller can negotiate again.
    EXPECT_EQ(h.Result(), -1) << c.what;
    EXPECT_EQ(h.link.port.CountOf(kVersionRequest), 1) << c.what << ": resending is no use";
    EXPECT_EQ(h.link.port.CountOf(kCan), 0) << c.what << ": there is no exchange to cancel";

    // The negotiation then runs on the next greeting, half a second later.
    ControllerHarness nego;
    // The second harness takes over the clock where the first one stopped, so 500 + 500 gives the
    // expected end at 1000.
    nego.dialog.nowMs = 500;
    nego.Start(OP_NEGO, 0);
    nego.Advance(500);
    nego.Feed(greeting);
    nego.Feed(kAck);
    EXPECT_EQ(nego.Result(), 0) << c.what;
    EXPECT_EQ(nego.dialog.endedAtMs, 1000) << c.what;
  }
}

TEST(RequestExchange, CrAndLfApartAreNoGreeting) {
  // Noise in which a CR and an LF come, but not one after the other.
  const std::vector<Bytes> chunks = {{CR}, {'x'}, {LF}, {LF, CR}, {'y', LF}};
  ControllerHarness h;
  h.Start(OP_RESET, 0);
  for (const Bytes& chunk : chunks) h.Feed(chunk);
  EXPECT_FALSE(h.dialog.ended);
  h.Feed(kAck);
  h.Feed(Response(OP_RESET, 0));
  EXPECT_EQ(h.Result(), 0);
  EXPECT_EQ(h.link.port.CountOf(kResetRequest), 1);
}

TEST(RequestExchange, CanInsteadOfAckEndsAtOnceAndSendsNothingBack) {
  // A sender that gives up may say so more than once.
  for (const Bytes& can : {kCan, Bytes{CAN, CAN}}) {
    ControllerHarness h;
    h.Start(OP_END, 0);
    // Taken after Start, so the request is already counted; an equal count later means that no CAN
    // and no repeat went out.
    const size_t before = h.Writes().size();
    h.Feed(can);
    EXPECT_TRUE(h.dialog.ended) << can.size();
    EXPECT_EQ(h.dialog.endedAtMs, 0);
    EXPECT_EQ(h.Result(), -1);
    EXPECT_EQ(h.Writes().size(), before);
  }
}

TEST(RequestExchange, CorruptResponseIsNakedAndTheTenthFailureSendsCan) {
  ControllerHarness h;
  h.Start(OP_RESET, 0);
  h.Feed(kAck);
  Bytes bad = Response(OP_RESET, 0);
  // Only the checksum byte is damaged, with the content left intact.
  bad.back() ^= 0xFF;
  for (int i = 0; i < 9; ++i) {
    h.Feed(bad);
    ASSERT_FALSE(h.dialog.ended) << "failure " << i + 1;
  }
  EXPECT_EQ(h.link.port.CountOf(kNak), 9);
  // The tenth failure is answered with CAN in place of a NAK, so the NAK count stops at 9.
  h.Feed(bad);
  EXPECT_TRUE(h.dialog.ended);
  EXPECT_EQ(h.Result(), -1);
  EXPECT_EQ(h.Writes().back().bytes, kCan);
}

TEST(RequestExchange, CorruptResponseThenGoodOneSucceeds) {
  ControllerHarness h;
  h.Start(OP_RESET, 0);
  h.Feed(kAck);
  Bytes bad = Response(OP_RESET, 0);
  // Byte 4 is the first one after the four-byte header. Here the content changes and the checksum
  // stays, the reverse of the test above.
  bad[4] ^= 0x01;
  h.Feed(bad);
  // The refused bytes must be gone from the receive buffer by now, or this response would be read
  // as their continuation.
  h.Feed(Response(OP_RESET, 0));
  EXPECT_EQ(h.Result(), 0);
  EXPECT_EQ(h.Writes().back().bytes, kAck);
}

TEST(RequestExchange, ResponseSplitOverChunksIsHandledOnceWhenItsChecksumArrives) {
  ControllerHarness h;
  char version[8] = {};
  h.state.outPosition = reinterpret_cast<uint8_t*>(version);
  h.Start(OP_VER, 0);
  const Bytes r = Response(OP_VER, 0, {1, 5, 'T', 'A', 'M', 'R', 'I', 'X'});
  // The ACK arrives together with the first bytes of the response.
  h.Feed({ACK, r[0], r[1]});
  for (size_t i = 2; i + 1 < r.size(); i += 3) {
    // The upper bound holds back the checksum byte, so the command cannot end inside the loop,
    // whatever the response's length modulo three.
    h.Feed(Bytes(r.begin() + i, r.begin() + std::min(i + 3, r.size() - 1)));
    ASSERT_FALSE(h.dialog.ended);
  }
  h.Feed({r.back()});
  EXPECT_TRUE(h.dialog.ended);
  EXPECT_EQ(h.Result(), 0);
  EXPECT_EQ(h.link.port.CountOf(kAck), 1);
  EXPECT_EQ(std::string(version, 8), std::string("\x01\x05TAMRIX", 8));
}

TEST(RequestExchange, ResponseThatStopsHalfWayFailsAboutFiveAndAHalfSecondsAfterItsLastByte) {
  ControllerHarness h;
  h.Start(OP_RESET, 0);
  h.Advance(300);
  h.Feed(kAck);
  const Bytes r = Response(OP_RESET, 0);
  h.Advance(700);
  // Just the header arrives, so the length is known while the rest stays missing.
  h.Feed(Bytes(r.begin(), r.begin() + 4));
  const long lastByte = h.dialog.nowMs;
  const long end = h.RunToEnd();
  EXPECT_EQ(h.Result(), -1);
  // The range leaves room for the half-second ticks on which the watchdog measures the silence.
  EXPECT_GE(end - lastByte, 5000);
  EXPECT_LE(end - lastByte, 6000);
}

TEST(RequestExchange, ImpossibleResponseLengthIsNeverAcceptedWhateverFollows) {
  for (uint16_t length : {5, 521}) {
    ControllerHarness h;
    h.Start(OP_RESET, 0);
    h.Feed(kAck);
    // One byte more than the length, since the length does not count the checksum.
    Bytes r(length + 1, 0);
    r[0] = OP_RESET;
    r[2] = static_cast<uint8_t>(length);
    r[3] = static_cast<uint8_t>(length >> 8);
    // For 521 the 522 bytes are cut at 500, and the zeros below supply the remainder, so the
    // claimed length is really reached before the command is checked.
    h.Feed(Bytes(r.begin(), r.begin() + std::min<size_t>(r.size(), 500)));
    h.Feed(Bytes(500, 0));
    EXPECT_FALSE(h.dialog.ended) << length;
    h.RunToEnd();
    EXPECT_EQ(h.Result(), -1) << length;
    EXPECT_EQ(h.link.port.CountOf(kAck), 0) << length;
  }
}

TEST(RequestExchange, DeviceStatusBecomesTheResultAfterTheAck) {
  ControllerHarness h;
  h.Start(OP_RESET, 0);
  h.Feed(kAck);
  // The response is valid as a message, so it is acknowledged although the device reports an
  // error; the status is then passed on unchanged.
  h.Feed(Response(OP_RESET, 5));
  EXPECT_EQ(h.Result(), 5);
  EXPECT_EQ(h.Writes().back().bytes, kAck);
}

TEST(RequestExchange, ResponseForAnotherOperationEndsWithMinusOne) {
  ControllerHarness h;
  char version[8] = {9, 9, 9, 9, 9, 9, 9, 9};
  h.state.outPosition = reinterpret_cast<uint8_t*>(version);
  h.Start(OP_VER, 0);
  h.Feed(kAck);
  // The checksum is right and only the operation differs, so the command ends at once instead of
  // asking for a repeat, and the eight bytes are not copied.
  h.Feed(Response(OP_RESET, 0, {1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_TRUE(h.dialog.ended);
  EXPECT_EQ(h.Result(), -1);
  EXPECT_EQ(version[0], 9);
}

TEST(RequestExchange, VersionWithErrorStatusLeavesTheBufferAlone) {
  ControllerHarness h;
  char version[8] = {9, 9, 9, 9, 9, 9, 9, 9};
  h.state.outPosition = reinterpret_cast<uint8_t*>(version);
  h.Start(OP_VER, 0);
  h.Feed(kAck);
  // The data bytes are present, but a status other than 0 means that they must not reach the
  // caller.
  h.Feed(Response(OP_VER, 3, {1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(h.Result(), 3);
  EXPECT_EQ(version[0], 9);
}

TEST(RequestExchange, OtherProcessOwningThePortEndsWithMinusSixAndSendsNothing) {
  ControllerHarness h;
  h.link.otherOwner = true;
  h.Start(OP_RESET, 0);
  EXPECT_TRUE(h.dialog.ended);
  EXPECT_EQ(h.Result(), -6);
  EXPECT_TRUE(h.Writes().empty());
  // Ownership is checked before the link is started, so another process's port is not touched.
  EXPECT_EQ(h.link.starts, 0);
}

TEST(RequestExchange, ClosedLinkEndsWithMinusOneAndSendsNothing) {
  ControllerHarness h;
  h.link.linkStarts = false;
  h.Start(OP_VER, 0);
  EXPECT_TRUE(h.dialog.ended);
  EXPECT_EQ(h.Result(), -1);
  EXPECT_TRUE(h.Writes().empty());
}

TEST(RequestExchange, LostLineEndsTheCommandWithMinusOneAndTheDriversCause) {
  ControllerHarness h;
  h.link.port.lossCause = "the line /dev/ttyUSB0 hung up";
  h.Start(OP_RESET, 0);
  // The loss is reported first and the reader's exit second, the order in which the cause is
  // recorded before the command ends.
  h.controller.OnLineLost();
  h.controller.OnReaderExit();
  EXPECT_TRUE(h.dialog.ended);
  EXPECT_EQ(h.Result(), -1);
  EXPECT_EQ(h.state.endCause, "the line /dev/ttyUSB0 hung up");
  // The next command starts without it.
  h.Start(OP_RESET, 0);
  EXPECT_EQ(h.state.endCause, "");
}

TEST(RequestExchange, TimeLimitsPastWhatATimerHoldsRunForTheLongestOne) {
  // 2147484 seconds are 2,147,484,000 ms, just above the 32-bit maximum of 2,147,483,647. The
  // longest whole second that fits is 2,147,483,000 ms.
  for (int32_t viewMode : {2147484, 3000000, INT32_MAX}) {
    ControllerHarness h;
    h.Start(OP_VER, viewMode);
    ASSERT_EQ(h.dialog.timers.count(TIMER_LIMIT), 1u) << viewMode;
    EXPECT_EQ(h.dialog.timers[TIMER_LIMIT].period, 2147483000) << viewMode;
    // The ACK stops the repeats, which would otherwise end the command after 12 seconds; from here
    // on only a wrapped time limit could end it within the minute.
    h.Feed(kAck);
    h.Advance(60000);
    EXPECT_FALSE(h.dialog.ended) << viewMode << ": a limit of weeks ran out within a minute";
  }
}

TEST(RequestExchange, LateTimerAfterTheExchangeEndedChangesNothing) {
  ControllerHarness h;
  h.Start(OP_RESET, 3);
  h.Feed(kAck);
  // The exchange is over, but the end has not reached the dialog yet.
  const Bytes r = Response(OP_RESET, 0);
  // The controller is called directly because Feed would also deliver the end to the dialog, and
  // the gap between the two is what is tested.
  h.controller.OnChunk(r.data(), r.size());
  h.controller.OnTimer(TIMER_LIMIT);
  // The limit's -5 must not replace a result that is already decided.
  EXPECT_EQ(h.Result(), 0);
  EXPECT_FALSE(h.dialog.ended);
  // The reader's exit is what brings the decided end to the dialog.
  h.controller.OnReaderExit();
  EXPECT_TRUE(h.dialog.ended);
}

TEST(RequestExchange, ControllerEndedFlagDoesNotSuppressTheEndOfTheNextCommand) {
  ControllerHarness h;
  h.Start(OP_RESET, 0);
  h.RunToEnd();  // ended by the watchdog; its reader never got to clear the flag
  ASSERT_EQ(h.Result(), -1);
  // The same dialog object serves both commands, so its own mark is cleared by hand; the
  // controller's flag has to be reset by Start.
  h.dialog.ended = false;
  h.Start(OP_RESET, 0);
  h.Feed(kAck);
  h.Feed(Response(OP_RESET, 0));
  EXPECT_TRUE(h.dialog.ended);
  EXPECT_EQ(h.Result(), 0);
}

}  // namespace
}  // namespace q417::testing
