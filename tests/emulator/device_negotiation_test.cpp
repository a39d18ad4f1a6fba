// The greeting answer, its acknowledgement and the knobs that spoil it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "device_harness.h"

namespace vsim::test {
namespace {

// Sends the greeting's answer to unlinked devices, whole, in pieces, altered or inside a packet,
// and checks the bytes that come back, the linked flag and the answer counter. Being linked does
// not depend on how the ACK is dressed up, only on its being sent. Devices are built anew for each
// table row, since a linked one ignores further answers. The last fixture swaps the expected word
// through the process environment.
struct AckCase {
  const char* name;
  Faults faults;
  std::vector<Timed> expected;  // after the answer at t = 100
  bool linked;
};

TEST(DeviceNegotiation, AnswerIsAcknowledgedAsTheKnobsSay) {
  const AckCase cases[] = {
      {"plain", Faults{}, {{100, {q417::ACK}}}, true},
      {"crlf first", With([](Faults& f) { f.crlfBeforeAck = true; }), {{100, {q417::CR, q417::LF, q417::ACK}}}, true},
      {"stray letter", With([](Faults& f) { f.strayBeforeAck = true; }), {{100, {'E', q417::ACK}}}, true},
      {"stray letter, ACK later",
       With([](Faults& f) {
         // With a gap the stray letter leaves at once and the ACK follows at 100 + 30; without one
         // both share a chunk.
         f.strayBeforeAck = true;
         f.strayGapMs = 30;
       }),
       {{100, {'E'}}, {130, {q417::ACK}}},
       true},
      {"crlf and stray",
       With([](Faults& f) {
         f.crlfBeforeAck = true;
         f.strayBeforeAck = true;
       }),
       {{100, {q417::CR, q417::LF, 'E', q417::ACK}}},
       true},
      {"never acknowledged", With([](Faults& f) { f.noAckAfterAnswer = true; }), {}, false},
  };
  for (const AckCase& c : cases) {
    SCOPED_TRACE(c.name);
    DeviceHarness h;
    h.device.SetFaults(c.faults);
    // The temporary vector lives until the end of the statement, so its pointer holds for the
    // call.
    h.device.Receive(Answer().data(), 3, 100);
    // Looks no further than 400, as an unlinked device greets again at 100 + 500 and would add to
    // the expected chunks.
    EXPECT_EQ(h.Timeline(400), c.expected);
    EXPECT_EQ(h.device.State().linked, c.linked);
    EXPECT_EQ(h.device.Counters().answers, 1u);
    // Unlinked, it goes on greeting.
    EXPECT_EQ(h.Due(2000).empty(), c.linked);
  }
}

TEST(DeviceNegotiation, AnswerIsFoundAfterNoiseAndAcrossChunks) {
  DeviceHarness h;
  EXPECT_TRUE(h.Feed(Text("xx"), 10).empty());
  const Bytes answer = Answer();
  EXPECT_TRUE(h.Feed({answer[0]}, 20).empty());
  EXPECT_EQ(h.Feed({answer[1], answer[2]}, 30), Bytes{q417::ACK});
  EXPECT_TRUE(h.device.State().linked);
}

TEST(DeviceNegotiation, OtherWordsAreNotAcknowledged) {
  const Bytes answer = Answer();
  const Bytes wrong[] = {
      {answer[0], answer[1], 'X'},
      {static_cast<uint8_t>(answer[0] ^ 0x20), static_cast<uint8_t>(answer[1] ^ 0x20),
       static_cast<uint8_t>(answer[2] ^ 0x20)},
      {answer[2], answer[1], answer[0]},
      // Another byte in between: the answer's bytes are no longer consecutive.
      {answer[0], answer[1], 0x13, answer[2]},
      {answer[0], answer[1]},
  };
  for (const Bytes& word : wrong) {
    SCOPED_TRACE(testing::PrintToString(word));
    DeviceHarness h;
    EXPECT_TRUE(h.Feed(word, 100).empty());
    EXPECT_FALSE(h.device.State().linked);
  }
}

// The two bytes in front open a packet, so the letters count as its content and the answer counter
// stays at zero.
TEST(DeviceNegotiation, AnswerInsideAPacketDoesNotCount) {
  DeviceHarness h;
  EXPECT_TRUE(h.Feed(Cat({0x07, 0x00}, Answer()), 100).empty());
  EXPECT_FALSE(h.device.State().linked);
  EXPECT_EQ(h.device.Counters().answers, 0u);
}

TEST(DeviceNegotiation, AnswerIsIgnoredOnceLinked) {
  DeviceHarness h;
  ASSERT_TRUE(h.Link(100));
  EXPECT_TRUE(h.Feed(Answer(), 200).empty());
  EXPECT_EQ(h.device.Counters().answers, 1u);
}

TEST(DeviceNegotiation, AfterAPowerCycleItGreetsAndAnswersNoRequestUntilNegotiated) {
  const Bytes version = {0x07, 0x00, 0x04, 0x00, 0xF4};
  DeviceHarness h;
  ASSERT_TRUE(h.Link(100));
  EXPECT_EQ(h.Feed(version, 200).size(), 16u) << "linked, it answers: ACK and the response";
  h.device.PowerCycle(300);
  EXPECT_FALSE(h.device.State().linked);
  EXPECT_TRUE(h.Feed(version, 400).empty()) << "a request before the negotiation";
  EXPECT_EQ(h.device.Counters().requests[q417::OP_VER], 2u);
  EXPECT_TRUE(h.Due(899).empty());
  EXPECT_EQ(h.Timeline(900), (std::vector<Timed>{{900, Text(DeviceOptions{}.greeting)}}));
  EXPECT_EQ(h.Feed(Answer(), 1000), Bytes{q417::ACK});
  EXPECT_EQ(h.Feed(version, 1100).size(), 16u) << "negotiated again, it answers";
}

// The environment belongs to the whole process, so the old value is put back for the tests that
// follow. An empty optional means the variable was not set, which differs from set to an empty
// text.
class NegoAnswerVariable : public testing::Test {
 protected:
  void SetUp() override {
    // Copied into a string, because the setenv below may invalidate the pointer getenv returned.
    if (const char* v = std::getenv(q417::kNegoAnswerVariable)) m_saved = v;
    setenv(q417::kNegoAnswerVariable, "QRS", 1);
  }
  void TearDown() override {
    if (m_saved) {
      setenv(q417::kNegoAnswerVariable, m_saved->c_str(), 1);
    } else {
      unsetenv(q417::kNegoAnswerVariable);
    }
  }
  std::optional<std::string> m_saved;
};

TEST_F(NegoAnswerVariable, ReplacesTheDefaultWord) {
  DeviceHarness h;
  EXPECT_TRUE(h.Feed(Text(q417::kDefaultNegoAnswer), 100).empty());
  EXPECT_EQ(h.Feed(Text("QRS"), 200), Bytes{q417::ACK});
}

}  // namespace
}  // namespace vsim::test
