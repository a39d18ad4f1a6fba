// When an unlinked device greets, and when it must keep quiet.
#include <gtest/gtest.h>

#include "device_harness.h"

namespace vsim::test {
namespace {

// Moves a device through explicit times and checks its greeting on both sides of the moment it
// falls due. By default it comes after 500 ms of silence; received bytes restart the wait, while a
// link, a half-collected packet or an unanswered response holds it back. Each call takes out what
// is due, so times within a test must not run backwards.
const Bytes kGreeting = Text("TAMRIX Vantrel\r\n");

TEST(DeviceGreeting, RepeatsAfterEachIntervalOfSilence) {
  DeviceHarness h;
  EXPECT_TRUE(h.Due(499).empty());
  EXPECT_EQ(h.Due(500), kGreeting);
  EXPECT_TRUE(h.Due(999).empty());
  EXPECT_EQ(h.Due(1000), kGreeting);
  EXPECT_EQ(h.device.NextEventMs(), 1500);
}

// The byte at 300 moves the first greeting from 500 to 800.
TEST(DeviceGreeting, AnyReceivedByteRestartsTheWait) {
  DeviceHarness h;
  EXPECT_TRUE(h.Feed(Text("?"), 300).empty());
  EXPECT_TRUE(h.Due(799).empty());
  EXPECT_EQ(h.Due(800), kGreeting);
}

TEST(DeviceGreeting, TextAndIntervalAreOptions) {
  DeviceOptions options;
  options.greetIntervalMs = 40;
  options.greeting = "hello\r\n";
  DeviceHarness h(options);
  EXPECT_EQ(h.Due(40), Text("hello\r\n"));
  EXPECT_EQ(h.Due(80), Text("hello\r\n"));
}

TEST(DeviceGreeting, StopsOnceLinkedAndResumesAfterTheEndIsAcknowledged) {
  DeviceHarness h;
  ASSERT_EQ(h.Due(500), kGreeting);
  ASSERT_TRUE(h.Link(600));
  EXPECT_TRUE(h.Due(10000).empty());
  // Linked and idle, the device has nothing scheduled, so there is no next event at all.
  EXPECT_FALSE(h.device.NextEventMs().has_value());

  ASSERT_EQ(h.Feed({0x00, 0x00, 0x04, 0x00, 0xFB}, 10000).size(), 8u);
  EXPECT_TRUE(h.Due(11900).empty()) << "no greeting while the end response awaits its answer";
  ASSERT_TRUE(h.Feed({q417::ACK}, 11900).empty());
  EXPECT_TRUE(h.Due(12399).empty());
  // The wait starts with the ACK that unlinks: 11900 + 500.
  EXPECT_EQ(h.Due(12400), kGreeting);
}

TEST(DeviceGreeting, HeldBackWhileAPacketIsBeingCollected) {
  DeviceHarness h;
  EXPECT_TRUE(h.Feed({0x07, 0x00}, 100).empty());
  EXPECT_TRUE(h.Due(1099).empty()) << "a greeting would land in the middle of the PC's request";
  // The stalled packet is given up a second after its last byte; the silence was long enough.
  EXPECT_EQ(h.Due(1100), kGreeting);
  EXPECT_EQ(h.device.Counters().droppedPartials, 1u);
}

TEST(DeviceGreeting, ResumesWhenAnUnlinkedDevicesResponseIsNeverAnswered) {
  DeviceHarness h;
  ASSERT_EQ(h.Feed({0x06, 0x00, 0x04, 0x00, 0xF5}, 100).size(), 8u);
  EXPECT_TRUE(h.Due(100 + Device::kAnswerWaitMs - 1).empty());
  // The greeting comes the moment the answer wait ends, not a further 500 ms later.
  EXPECT_EQ(h.Due(100 + Device::kAnswerWaitMs), kGreeting);
}

TEST(DeviceGreeting, SilentDeviceSendsNothingAndDoesNotSpin) {
  DeviceHarness h;
  Faults faults;
  faults.silent = true;
  h.device.SetFaults(faults);
  for (int64_t t = 0; t <= 5000; t += 100) EXPECT_TRUE(h.Due(t).empty());
  // The next event lies ahead: a server waiting for it does not loop.
  ASSERT_TRUE(h.device.NextEventMs().has_value());
  // Greeting times passed unsent must still move on; one left in the past would be due again at
  // once.
  EXPECT_GT(*h.device.NextEventMs(), 5000);
}

}  // namespace
}  // namespace vsim::test
