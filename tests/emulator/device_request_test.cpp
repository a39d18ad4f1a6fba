// Requests from the PC: framing, acknowledgement, responses and their answers.
#include <gtest/gtest.h>

#include <random>

#include "device_harness.h"
#include "tests/packet_intact.h"

namespace vsim::test {
namespace {

// Plays the PC's side of the request exchange: a framed request goes in, an ACK and a response
// come back, and the PC answers with ACK, NAK or CAN or moves on. The tests pin down the exact
// bytes, how damaged, split, stalled or oversized input is handled, and which answer completes,
// repeats or drops a response. The fixture links at 100, so requests start at 200. A closing run
// feeds random noise and then expects a clean request to be answered.
const Bytes kReset = {0x06, 0x00, 0x04, 0x00, 0xF5};
const Bytes kResetResponse = {0x06, 0x00, 0x06, 0x00, 0x00, 0x00, 0xF3};
const Bytes kVersion = {0x07, 0x00, 0x04, 0x00, 0xF4};
const Bytes kEnd = {0x00, 0x00, 0x04, 0x00, 0xFB};

class DeviceRequest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(h.Link(100)); }
  DeviceHarness h{TestVersion()};
};

struct ExactCase {
  const char* name;
  Bytes request;
  Bytes response;
};

TEST(DeviceResponses, ExactBytesLinkedOrNot) {
  const ExactCase cases[] = {
      {"end", kEnd, {0x00, 0x00, 0x06, 0x00, 0x00, 0x00, 0xF9}},
      {"reset", kReset, kResetResponse},
      {"version", kVersion, {0x07, 0x00, 0x0E, 0x00, 0x00, 0x00, 0x01, 0x05, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x94}},
      {"power: 3300, little-endian",
       {0x0F, 0x00, 0x04, 0x00, 0xEC},
       {0x0F, 0x00, 0x0A, 0x00, 0x00, 0x00, 0xE4, 0x0C, 0x00, 0x00, 0xF6}},
      {"delete of a file that is not there",
       {0x02, 0x00, 0x05, 0x00, 'A', 0xB7},
       {0x02, 0x00, 0x06, 0x00, 0x02, 0x00, 0xF5}},
      {"check-disk with a sub-code, nothing found: the summary has sub 0",
       {0x12, 0x05, 0x04, 0x00, 0xE4},
       {0x12, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xE3}},
  };
  for (bool linked : {false, true}) {
    for (const ExactCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (linked ? ", linked" : ", unlinked"));
      DeviceHarness h(TestVersion());
      if (linked) {
        ASSERT_TRUE(h.Link(100));
      }
      EXPECT_EQ(h.Feed(c.request, 200), Cat({q417::ACK}, c.response));
      EXPECT_EQ(h.device.Counters().requests[c.request[0]], 1u);
    }
  }
}

TEST(DeviceResponses, DefaultVersionIsRelease105) {
  DeviceHarness h;
  const Bytes out = h.Feed(kVersion, 100);
  ASSERT_EQ(out.size(), 16u);
  EXPECT_EQ(out[7], 0x01);
  EXPECT_EQ(out[8], 0x05);
  EXPECT_TRUE(q417::testing::PacketIntact(out.data() + 1, out.size() - 1));
}

TEST_F(DeviceRequest, DamagedRequestIsRefusedWithNakAndTheResendAnswered) {
  // The intact checksum is 0xF5, so this packet is one off. It counts as a bad checksum and not as
  // a request.
  EXPECT_EQ(h.Feed({0x06, 0x00, 0x04, 0x00, 0xF4}, 200), Bytes{q417::NAK});
  EXPECT_EQ(h.device.Counters().badChecksums, 1u);
  EXPECT_EQ(h.device.Counters().requests[q417::OP_RESET], 0u);
  EXPECT_EQ(h.Feed(kReset, 300), Cat({q417::ACK}, kResetResponse));
}

// Bytes arrive 900 ms apart, under the one-second stall limit. The packet takes 3600 ms in all, so
// the limit runs from the last byte and not from the first.
TEST_F(DeviceRequest, RequestSplitOverReceivesIsAnsweredOnceComplete) {
  for (size_t i = 0; i + 1 < kVersion.size(); ++i) {
    EXPECT_TRUE(h.Feed({kVersion[i]}, 200 + 900 * static_cast<int64_t>(i)).empty()) << i;
  }
  const Bytes out = h.Feed({kVersion.back()}, 200 + 900 * 4);
  ASSERT_EQ(out.size(), 16u);
  EXPECT_EQ(out[0], q417::ACK);
  EXPECT_EQ(out[1], q417::OP_VER);
}

// The reset arrives exactly one second after the last stale byte. Feed calls Receive before Tick,
// so Receive itself has to drop the partial before it adds the new bytes.
TEST_F(DeviceRequest, PartialPacketIsDroppedAfterASecondOfSilence) {
  EXPECT_TRUE(h.Feed({0x06, 0x00, 0x04}, 200).empty());
  // Had the stale bytes been kept, these would complete them into a damaged packet.
  EXPECT_EQ(h.Feed(kReset, 1200), Cat({q417::ACK}, kResetResponse));
  EXPECT_EQ(h.device.Counters().droppedPartials, 1u);
}

// Lengths are little-endian in bytes 2 and 3: 0x09, 0x02 is 521. Garbage and request arrive
// together, so only skipping, and no timeout, can find the real start.
TEST_F(DeviceRequest, ImpossibleLengthsAreSkippedToTheNextStart) {
  const Bytes garbage[] = {
      {0x10, 0xFF, 0xFF, 0x80},                    // length 33023
      {0x07, 0x00, 0xFF, 0xFF},                    // length 65535
      {0x05, 0x00, 0x09, 0x02, 0xFF, 0xFF, 0xFF},  // length 521: one above the largest response
      {0x07, 0x00, 0x03, 0x00, 0x80, 0x99},        // length 3
  };
  for (const Bytes& g : garbage) {
    SCOPED_TRACE(testing::PrintToString(g));
    DeviceHarness fresh;
    ASSERT_TRUE(fresh.Link(100));
    // The exact match also shows that the skipped bytes draw no NAK of their own.
    EXPECT_EQ(fresh.Feed(Cat(g, kReset), 200), Cat({q417::ACK}, kResetResponse));
    EXPECT_GT(fresh.device.Counters().resyncBytes, 0u);
  }
}

TEST_F(DeviceRequest, LargestLengthIsStillAPacket) {
  // 516 payload bytes and the 4 of the header make 520, the largest length accepted. Only the ACK
  // is checked below, as the outcome of the delete does not matter here.
  Bytes request = q417::FramePacket(q417::OP_DEL, 0, Bytes(516, 'a').data(), 516);
  ASSERT_EQ(q417::ReadU16(&request[2]), 520);
  const Bytes out = h.Feed(request, 200);
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out[0], q417::ACK);
  EXPECT_EQ(h.device.Counters().requests[q417::OP_DEL], 1u);
}

TEST_F(DeviceRequest, NakGetsTheSameResponseAgainUntilAcknowledged) {
  const Bytes response = h.Feed(kVersion, 200);
  ASSERT_EQ(response.size(), 16u);
  // A resend repeats the response without the ACK, which belongs to the request.
  const Bytes body(response.begin() + 1, response.end());
  EXPECT_EQ(h.Feed({q417::NAK}, 300), body);
  EXPECT_EQ(h.Feed({q417::NAK}, 400), body);
  EXPECT_TRUE(h.Feed({q417::ACK}, 500).empty());
  EXPECT_TRUE(h.Feed({q417::NAK}, 600).empty()) << "nothing is outstanding any more";
  // The third NAK counts too, though it got no answer.
  EXPECT_EQ(h.device.Counters().naks, 3u);
  EXPECT_EQ(h.device.Counters().acks, 1u);
}

TEST_F(DeviceRequest, CanAbandonsTheResponse) {
  ASSERT_EQ(h.Feed(kVersion, 200).size(), 16u);
  EXPECT_TRUE(h.Feed({q417::CAN}, 300).empty());
  // After the CAN no response is kept, so a NAK has nothing to repeat.
  EXPECT_TRUE(h.Feed({q417::NAK}, 400).empty());
  EXPECT_EQ(h.device.Counters().cans, 1u);
}

TEST_F(DeviceRequest, NewRequestInsteadOfAnAnswerIsANewRequest) {
  const Bytes endResponse = {0x00, 0x00, 0x06, 0x00, 0x00, 0x00, 0xF9};
  ASSERT_EQ(h.Feed(kVersion, 200).size(), 16u);
  // The end's first byte, 0x00, is no control byte, so it opens a new packet and its response
  // replaces the version's.
  EXPECT_EQ(h.Feed(kEnd, 300), Cat({q417::ACK}, endResponse));
  // Only the end's response is outstanding now.
  EXPECT_EQ(h.Feed({q417::NAK}, 400), endResponse);
}

TEST_F(DeviceRequest, ResetInsteadOfAnAnswerIsAnsweredWhenThePcSendsItAgain) {
  // 0x06 is both ACK and the reset op: right after a response it can only be taken as the ACK.
  // The PC, getting no ACK of its own, sends the request again after its 2-second wait.
  ASSERT_EQ(h.Feed(kVersion, 200).size(), 16u);
  // The first byte is used up as the ACK. The four left over get no reply and must be gone when
  // the request comes again 2000 ms later.
  EXPECT_TRUE(h.Feed(kReset, 300).empty());
  EXPECT_EQ(h.device.Counters().acks, 1u);
  EXPECT_EQ(h.Feed(kReset, 2300), Cat({q417::ACK}, kResetResponse));
}

TEST_F(DeviceRequest, EndUnlinksOnlyWhenItsResponseIsAcknowledged) {
  ASSERT_EQ(h.Feed(kEnd, 200).size(), 8u);
  // Seven bytes, the response without the ACK; asking for it again must not unlink yet.
  ASSERT_EQ(h.Feed({q417::NAK}, 300).size(), 7u);
  EXPECT_TRUE(h.device.State().linked);
  EXPECT_TRUE(h.Feed({q417::ACK}, 400).empty());
  EXPECT_FALSE(h.device.State().linked);
}

TEST_F(DeviceRequest, CancelledEndKeepsTheLink) {
  ASSERT_EQ(h.Feed(kEnd, 200).size(), 8u);
  EXPECT_TRUE(h.Feed({q417::CAN}, 300).empty());
  EXPECT_TRUE(h.device.State().linked);
  // Silence is a second sign of the link, as an unlinked device would have greeted by now.
  EXPECT_TRUE(h.Due(5000).empty());
}

TEST_F(DeviceRequest, ResetKeepsTheLink) {
  ASSERT_EQ(h.Feed(kReset, 200).size(), 8u);
  EXPECT_TRUE(h.Feed({q417::ACK}, 300).empty());
  EXPECT_TRUE(h.device.State().linked);
}

TEST_F(DeviceRequest, LogHoldsEveryByteReceived) {
  h.Feed(kReset, 200);
  h.Feed({q417::ACK, 0xEE}, 300);
  // The log reaches back to the answer sent in SetUp, is not cleared by the reset and also keeps
  // the stray 0xEE.
  EXPECT_EQ(h.device.Counters().received, Cat(Cat(Answer(), kReset), {q417::ACK, 0xEE}));
}

TEST(DeviceGarbage, SurvivesNoiseAndAnswersAfterwards) {
  // A fixed seed and plain remainders, with no library distribution, give the same noise on every
  // run, so a failing round can be repeated.
  std::mt19937 random(417);
  for (int round = 0; round < 20; ++round) {
    DeviceHarness h;
    int64_t t = 0;
    for (int chunk = 0; chunk < 300; ++chunk) {
      // Small bytes often, so that plausible headers and control bytes come up.
      Bytes noise(random() % 40);
      // About a third of the bytes fall below 24; the rest are cut down to a byte from the full
      // range.
      for (uint8_t& b : noise) b = static_cast<uint8_t>(random() % 3 == 0 ? random() % 24 : random());
      t += random() % 700;
      h.Feed(noise, t);
    }
    // Once everything pending has timed out, a clean request is answered.
    t += Device::kAnswerWaitMs + PacketCollector::kStallMs;
    h.Due(t);
    h.Due(t + 1);
    const Bytes out = h.Feed(kReset, t + 1);
    const Bytes expected = Cat({q417::ACK}, kResetResponse);
    // Guards the iterator arithmetic below against output shorter than expected. Only the tail is
    // compared, because other output may fall due in the same call.
    ASSERT_GE(out.size(), expected.size()) << round;
    EXPECT_EQ(Bytes(out.end() - static_cast<long>(expected.size()), out.end()), expected) << round;
  }
}

}  // namespace
}  // namespace vsim::test
