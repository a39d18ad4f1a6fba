// Each fault knob changes exactly the bytes it is meant to.
#include <gtest/gtest.h>

#include "device_harness.h"

namespace vsim::test {
namespace {

// Switches fault knobs on in a linked device and compares its output, byte for byte and often with
// due times, with what the knob should produce. A table covers the answer to one version request;
// the fixture tests then follow a fault over several exchanges, through resends, acknowledgements
// and the link state. Faults are set after linking, so that they do not disturb the negotiation,
// and counters tell whether a request was heard even when it was refused or met with silence.
const Bytes kVersion = {0x07, 0x00, 0x04, 0x00, 0xF4};
// The length field counts everything but the checksum: 4 header, 2 status and 8 version bytes make
// 0x0E. The checksum is the complement of the low byte of the sum: the bytes add up to 0x16B, and
// ~0x6B is 0x94.
const Bytes kVersionResponse = {0x07, 0x00, 0x0E, 0x00, 0x00, 0x00, 0x01, 0x05,
                                0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x94};
const Bytes kEnd = {0x00, 0x00, 0x04, 0x00, 0xFB};

Bytes Slice(const Bytes& b, size_t from, size_t to) {
  return Bytes(b.begin() + from, b.begin() + std::min(to, b.size()));
}

Bytes Corrupted(Bytes b) {
  // Complementing changes every bit, so the checksum is wrong whatever it was: 0x94 becomes 0x6B.
  // The argument is a copy, so the shared constants stay intact.
  b.back() = static_cast<uint8_t>(~b.back());
  return b;
}

// A linked device; requests go in at explicit times, output comes back with its due times.
class DeviceFaults : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(h.Link(100)); }

  // Unlike Feed, takes the arrival time and the end of the collecting separately and keeps each
  // chunk's due time. Chunks due after the end stay queued for the next call.
  std::vector<Timed> Send(const Bytes& request, int64_t t, int64_t until) {
    h.device.Receive(request.data(), request.size(), t);
    return h.Timeline(until);
  }
  Device& device() { return h.device; }

  DeviceHarness h{TestVersion()};
};

struct FaultCase {
  const char* name;
  Faults faults;
  std::vector<Timed> expected;  // for the version request at t = 1000
};

TEST(DeviceFaultTable, EachKnobShapesTheAnswerToARequest) {
  const Bytes ack = {q417::ACK};
  const FaultCase cases[] = {
      {"none", {}, {{1000, ack}, {1000, kVersionResponse}}},
      {"NAK instead of ACK", With([](Faults& f) { f.nakRequests = 1; }), {{1000, {q417::NAK}}}},
      {"CAN instead of ACK", With([](Faults& f) { f.canRequests = true; }), {{1000, {q417::CAN}}}},
      {"wrong checksum",
       With([](Faults& f) { f.corruptResponses = 1; }),
       {{1000, ack}, {1000, Corrupted(kVersionResponse)}}},
      {"delayed", With([](Faults& f) { f.responseDelayMs = 300; }), {{1000, ack}, {1300, kVersionResponse}}},
      {"split",
       With([](Faults& f) {
         f.splitChunk = 4;
         f.splitGapMs = 20;
       }),
       {{1000, ack},
        {1000, Slice(kVersionResponse, 0, 4)},
        {1020, Slice(kVersionResponse, 4, 8)},
        {1040, Slice(kVersionResponse, 8, 12)},
        {1060, Slice(kVersionResponse, 12, 15)}}},
      {"delayed and split",
       With([](Faults& f) {
         f.responseDelayMs = 100;
         f.splitChunk = 10;
         f.splitGapMs = 5;
       }),
       {{1000, ack}, {1100, Slice(kVersionResponse, 0, 10)}, {1105, Slice(kVersionResponse, 10, 15)}}},
      {"wrong op",
       With([](Faults& f) { f.wrongOp = 9; }),
       {{1000, ack},
        {1000, {0x09, 0x00, 0x0E, 0x00, 0x00, 0x00, 0x01, 0x05, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x92}}}},
      {"forced status",
       With([](Faults& f) { f.statusFor[q417::OP_VER] = 5; }),
       {{1000, ack}, {1000, {0x07, 0x00, 0x06, 0x00, 0x05, 0x00, 0xED}}}},
      {"status for another op",
       With([](Faults& f) { f.statusFor[q417::OP_RESET] = 5; }),
       {{1000, ack}, {1000, kVersionResponse}}},
      {"silent", With([](Faults& f) { f.silent = true; }), {}},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    DeviceHarness h(TestVersion());
    ASSERT_TRUE(h.Link(100));
    h.device.SetFaults(c.faults);
    h.device.Receive(kVersion.data(), kVersion.size(), 1000);
    EXPECT_EQ(h.Timeline(3000), c.expected);
    EXPECT_EQ(h.device.Counters().requests[q417::OP_VER], 1u);
  }
}

TEST_F(DeviceFaults, RefusedRequestsCountDownAndAreNotCarriedOut) {
  Faults f;
  f.nakRequests = 2;
  device().SetFaults(f);
  EXPECT_EQ(h.Feed(kEnd, 1000), Bytes{q417::NAK});
  EXPECT_EQ(h.Feed(kEnd, 2000), Bytes{q417::NAK});
  // The knob is a countdown that the device itself lowers, so GetFaults returns what is left and
  // the third request passes.
  EXPECT_EQ(device().GetFaults().nakRequests, 0);
  EXPECT_EQ(h.Feed(kEnd, 3000).size(), 8u);
  EXPECT_EQ(device().Counters().requests[q417::OP_END], 3u);
}

TEST_F(DeviceFaults, CancelledRequestLeavesTheDeviceAsItWas) {
  Faults f;
  f.canRequests = true;
  device().SetFaults(f);
  EXPECT_EQ(h.Feed(kEnd, 1000), Bytes{q417::CAN});
  // No response is outstanding after the CAN, so this ACK has nothing to complete and cannot
  // unlink the device.
  EXPECT_TRUE(h.Feed({q417::ACK}, 1100).empty());
  EXPECT_TRUE(device().State().linked);
  // Switched off while running: the next request goes through.
  device().SetFaults({});
  EXPECT_EQ(h.Feed(kEnd, 2000).size(), 8u);
}

// Each transmission uses up one count: the first response and the first resend are damaged, the
// second resend is whole.
TEST_F(DeviceFaults, CorruptionCountsTransmissionsSoNakRecovers) {
  Faults f;
  f.corruptResponses = 2;
  device().SetFaults(f);
  EXPECT_EQ(h.Feed(kVersion, 1000), Cat({q417::ACK}, Corrupted(kVersionResponse)));
  EXPECT_EQ(h.Feed({q417::NAK}, 1100), Corrupted(kVersionResponse));
  EXPECT_EQ(h.Feed({q417::NAK}, 1200), kVersionResponse);
}

TEST_F(DeviceFaults, ResendIsSplitLikeTheFirstButNotDelayed) {
  Faults f;
  f.splitChunk = 8;
  f.splitGapMs = 10;
  f.responseDelayMs = 500;
  device().SetFaults(f);
  // Three chunks: the ACK at 1000 and the pieces at 1500 and 1510, all within the 1600 limit.
  ASSERT_EQ(Send(kVersion, 1000, 1600).size(), 3u);
  EXPECT_EQ(Send({q417::NAK}, 1700, 2000),
            (std::vector<Timed>{{1700, Slice(kVersionResponse, 0, 8)}, {1710, Slice(kVersionResponse, 8, 15)}}));
}

TEST_F(DeviceFaults, NakArrivingBeforeTheDelayedResponseQueuesBehindIt) {
  Faults f;
  f.responseDelayMs = 500;
  device().SetFaults(f);
  EXPECT_EQ(Send(kVersion, 1000, 1000).size(), 1u);
  // The resend asked for at 1200 is not due until 1500, so it cannot overtake the response still
  // waiting.
  EXPECT_EQ(Send({q417::NAK}, 1200, 2000), (std::vector<Timed>{{1500, kVersionResponse}, {1500, kVersionResponse}}));
}

TEST_F(DeviceFaults, ForcedFailureOfEndKeepsTheLink) {
  Faults f;
  f.statusFor[q417::OP_END] = 5;
  device().SetFaults(f);
  EXPECT_EQ(h.Feed(kEnd, 1000), Cat({q417::ACK}, {0x00, 0x00, 0x06, 0x00, 0x05, 0x00, 0xF4}));
  // An ACK after a successful end would unlink; after a forced failure it only closes the
  // exchange.
  EXPECT_TRUE(h.Feed({q417::ACK}, 1100).empty());
  EXPECT_TRUE(device().State().linked);
}

TEST_F(DeviceFaults, BabbleAfterTheAckStreamsZerosInsteadOfTheResponseUntilCan) {
  Faults f;
  f.babble = Faults::Babble::kAfterRequestAck;
  device().SetFaults(f);
  const Bytes zeros(Device::kBabbleChunk, 0);
  EXPECT_EQ(h.Feed(kEnd, 1000), Cat({q417::ACK}, zeros));
  for (int64_t t = 1010; t < 3000; t += Device::kBabbleGapMs) ASSERT_EQ(h.Due(t), zeros) << t;
  EXPECT_TRUE(device().State().linked) << "the request was not carried out";
  h.Feed({q417::CAN}, 3000);
  EXPECT_TRUE(h.Due(5000).empty());
  device().SetFaults({});
  EXPECT_EQ(h.Feed(kVersion, 6000), Cat({q417::ACK}, {0x07, 0x00, 0x0E, 0x00, 0x00, 0x00, 0x01, 0x05, 0x10, 0x20, 0x30,
                                                      0x40, 0x50, 0x60, 0x94}));
}

TEST_F(DeviceFaults, SilentDeviceStillActsOnWhatItHears) {
  Faults f;
  f.silent = true;
  device().SetFaults(f);
  EXPECT_TRUE(h.Feed(kEnd, 1000).empty());
  EXPECT_TRUE(h.Feed({q417::ACK}, 1100).empty());
  // The ACK completed a response that was never put on the line, so the end took effect. The
  // device is now unlinked, yet the silence also covers its greeting.
  EXPECT_FALSE(device().State().linked);
  EXPECT_EQ(device().Counters().requests[q417::OP_END], 1u);
  EXPECT_TRUE(h.Due(10000).empty());
}

}  // namespace
}  // namespace vsim::test
