// The handshake-line probe and the speed-adapter sequence against cables wired in a fake.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "link/line_setup.h"
#include "link/protocol_trace.h"
#include "trace_file.h"

namespace q417 {
namespace {

// How a cable connects the PC's outputs to its inputs. An input that is not looped back
// sits at the fixed level given here.
struct Wiring {
  // A true loop flag wins over the fixed level of the same input: with ctsFromRts set, the cts
  // field is never looked at. RING and RLSD have no loop flag, so they stay at their fixed levels.
  bool ctsFromRts = false;
  bool dsrFromDtr = false;
  bool cts = false, dsr = false, ring = false, rlsd = false;
};

// A port with a cable on it; records every operation in order.
class FakeCable : public ModemLines {
 public:
  // The starting output levels go straight into the members, so the event list begins empty and
  // holds only what the code under test does.
  FakeCable(Wiring wiring, bool rts, bool dtr) : m_wiring(wiring), m_rts(rts), m_dtr(dtr) {}

  ModemStatus Read() override {
    m_events.push_back("read");
    return Status();
  }
  void SetRts(bool on) override {
    m_rts = on;
    m_events.push_back(on ? "RTS on" : "RTS off");
  }
  void SetDtr(bool on) override {
    m_dtr = on;
    m_events.push_back(on ? "DTR on" : "DTR off");
  }
  void Delay(int ms) override { m_events.push_back("wait " + std::to_string(ms)); }
  // The speed in the text is the one in force when the byte goes out, so a byte sent before the
  // speed change would show up as "at 38400" and fail the comparison.
  void SendByte(uint8_t byte) override {
    char text[32];
    std::snprintf(text, sizeof text, "send %02X at %u", byte, static_cast<unsigned>(m_speed));
    m_events.push_back(text);
  }
  // A refused change is still recorded, with " refused" added, but leaves m_speed as it was.
  bool SetSpeed(uint32_t bitsPerSecond) override {
    m_events.push_back("speed " + std::to_string(bitsPerSecond) + (m_speedWorks ? "" : " refused"));
    if (m_speedWorks) m_speed = bitsPerSecond;
    return m_speedWorks;
  }
  void RaisePriority(bool high) override { m_events.push_back(high ? "priority high" : "priority normal"); }

  // Computes the inputs from the present output levels on each call, so a looped input changes as
  // soon as its output does. Unlike Read it records nothing, which lets a test take the snapshot
  // for ProbeLines without adding a "read" to the expected events.
  ModemStatus Status() const {
    ModemStatus s;
    s.cts = m_wiring.ctsFromRts ? m_rts : m_wiring.cts;
    s.dsr = m_wiring.dsrFromDtr ? m_dtr : m_wiring.dsr;
    s.ring = m_wiring.ring;
    s.rlsd = m_wiring.rlsd;
    return s;
  }
  bool Rts() const { return m_rts; }
  bool Dtr() const { return m_dtr; }
  uint32_t Speed() const { return m_speed; }
  const std::vector<std::string>& Events() const { return m_events; }
  void RefuseSpeed() { m_speedWorks = false; }

 private:
  Wiring m_wiring;
  bool m_rts = false;
  bool m_dtr = false;
  // Starts away from 9600 so that a test can tell whether the speed was really switched.
  uint32_t m_speed = 38400;
  bool m_speedWorks = true;
  std::vector<std::string> m_events;
};

Wiring Looped(bool cts, bool dsr) {
  Wiring w;
  w.ctsFromRts = cts;
  w.dsrFromDtr = dsr;
  return w;
}

Wiring Fixed(bool cts, bool dsr, bool ring, bool rlsd) {
  Wiring w;
  w.cts = cts;
  w.dsr = dsr;
  w.ring = ring;
  w.rlsd = rlsd;
  return w;
}

// Each row gets a fresh cable, a snapshot taken before the probe, and then both decisions: the
// probe result, and the mode chosen from that result together with the same snapshot.
TEST(ProbeLines, FindsHowTheCableIsWiredAndRestoresTheOutputs) {
  struct Case {
    const char* cable;
    Wiring wiring;
    bool rts, dtr;  // output levels before the probe
    // 1 means CTS followed RTS and DSR followed DTR, 10 means only CTS followed, and 0 means CTS
    // did not follow, whatever DSR would have done.
    int probe;
    LineMode mode;
    bool rtsAfter, dtrAfter;
  };
  Wiring ctsLoopDsrOn = Looped(true, false);
  // DSR is not looped here, so this fixed level is what Status reports. It is on while DTR starts
  // off, which separates restoring to DSR's level from restoring to DTR's own.
  ctsLoopDsrOn.dsr = true;
  Wiring dsrLoopCtsOff = Looped(false, true);
  const Case cases[] = {
      {"both looped, outputs on", Looped(true, true), true, true, 1, LineMode::LINE_HANDSHAKE, true, true},
      {"both looped, outputs off", Looped(true, true), false, false, 1, LineMode::LINE_HANDSHAKE, false, false},
      {"both looped, RTS on DTR off", Looped(true, true), true, false, 1, LineMode::LINE_HANDSHAKE, true, false},
      // DTR goes back to the level DSR had, which here differs from where DTR started.
      {"CTS looped, DSR held on", ctsLoopDsrOn, true, false, 10, LineMode::LINE_SPEED_LEVELS, true, true},
      {"CTS looped, rest off", Looped(true, false), false, true, 10, LineMode::LINE_SPEED_LEVELS, false, false},
      // CTS does not follow: RTS ends at CTS's level and DTR is never touched.
      {"DSR looped only", dsrLoopCtsOff, true, true, 0, LineMode::LINE_PLAIN, false, true},
      {"nothing looped, CTS held on", Fixed(true, false, false, false), false, false, 0, LineMode::LINE_PLAIN, true,
       false},
      {"nothing looped, DSR held on", Fixed(false, true, false, false), true, false, 0, LineMode::LINE_PLAIN, false,
       false},
      {"nothing looped, RING on", Fixed(false, false, true, false), false, true, 0, LineMode::LINE_PLAIN, false, true},
      {"nothing looped, carrier on", Fixed(false, false, false, true), false, false, 0, LineMode::LINE_PLAIN, false,
       false},
      {"nothing looped, all off", Fixed(false, false, false, false), true, true, 0, LineMode::LINE_ADAPTER, false,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cable);
    FakeCable cable(c.wiring, c.rts, c.dtr);
    // This must be a copy from before the probe: ChooseLineMode is later judged on the inputs as
    // they stood then, not on what the probe left behind.
    const ModemStatus s = cable.Status();
    const int probe = ProbeLines(cable, s);
    EXPECT_EQ(probe, c.probe);
    EXPECT_EQ(ChooseLineMode(probe, s), c.mode);
    EXPECT_EQ(cable.Rts(), c.rtsAfter);
    EXPECT_EQ(cable.Dtr(), c.dtrAfter);
  }
}

TEST(ProbeLines, ReadsEachInputAfterATimedSettle) {
  {
    SCOPED_TRACE("CTS and DSR looped, all off");
    FakeCable cable(Looped(true, true), false, false);
    EXPECT_EQ(ProbeLines(cable, cable.Status()), 1);
    // CTS starts off, so RTS is driven on, the opposite level, and CTS is read after 10 ms. Only
    // then does RTS go back off, and DTR and DSR get the same treatment. The raised priority
    // covers just the wait and the read.
    const std::vector<std::string> expected = {
        "RTS on", "priority high", "wait 10", "read", "priority normal", "RTS off",
        "DTR on", "priority high", "wait 10", "read", "priority normal", "DTR off",
    };
    EXPECT_EQ(cable.Events(), expected);
  }
  {
    SCOPED_TRACE("CTS held on: the DTR half is skipped");
    FakeCable cable(Fixed(true, false, false, false), true, true);
    EXPECT_EQ(ProbeLines(cable, cable.Status()), 0);
    // CTS is on, so RTS is driven off. The reading still shows CTS on, so it does not follow; RTS
    // returns to on and no DTR event may appear.
    const std::vector<std::string> expected = {"RTS off", "priority high",   "wait 10",
                                               "read",    "priority normal", "RTS on"};
    EXPECT_EQ(cable.Events(), expected);
  }
}

TEST(ProbeLines, TracesEveryLineItSetsAndEveryReading) {
  using q417::testing::TraceDir;
  TraceDir dir;
  const std::string path = dir.Path("trace.log");
  ASSERT_TRUE(trace::Open(path.c_str()));
  FakeCable cable(Looped(true, true), false, false);
  ProbeLines(cable, cable.Status());
  // The trace is closed before it is read back, and stays closed for the second probe below.
  trace::Close();
  // Each reading shows only the looped partner of the output being tested: CTS=1 while RTS is on,
  // then DSR=1 while DTR is on, with CTS back at 0 because RTS was already restored.
  const std::vector<std::string> expected = {
      "LINE RTS on", "LINES CTS=1 DSR=0 RI=0 DCD=0", "LINE RTS off",
      "LINE DTR on", "LINES CTS=0 DSR=1 RI=0 DCD=0", "LINE DTR off",
  };
  EXPECT_EQ(q417::testing::TraceEvents(path), expected);
  // Closed: the cable's own record is all that grows.
  FakeCable untraced(Looped(true, true), false, false);
  ProbeLines(untraced, untraced.Status());
  EXPECT_EQ(q417::testing::TraceEvents(path), expected);
}

TEST(ChooseLineMode, AdapterOnlyWhenNothingFollowsAndAllInputsAreOff) {
  struct Case {
    int probe;
    ModemStatus s;
    LineMode mode;
  };
  // With probe 1 or 10 the inputs make no difference. With probe 0 a single input that is on,
  // tried in each of the four positions, is enough to turn the adapter mode into the plain one.
  const Case cases[] = {
      {1, {}, LineMode::LINE_HANDSHAKE},
      {1, {true, true, true, true}, LineMode::LINE_HANDSHAKE},
      {10, {}, LineMode::LINE_SPEED_LEVELS},
      {10, {true, false, false, false}, LineMode::LINE_SPEED_LEVELS},
      {0, {}, LineMode::LINE_ADAPTER},
      {0, {true, false, false, false}, LineMode::LINE_PLAIN},
      {0, {false, true, false, false}, LineMode::LINE_PLAIN},
      {0, {false, false, true, false}, LineMode::LINE_PLAIN},
      {0, {false, false, false, true}, LineMode::LINE_PLAIN},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChooseLineMode(c.probe, c.s), c.mode) << "probe " << c.probe << " cts " << c.s.cts << " dsr " << c.s.dsr
                                                    << " ring " << c.s.ring << " rlsd " << c.s.rlsd;
  }
}

TEST(SelectAdapterSpeed, PulsesTheLinesAndSendsBothBytesAt9600) {
  FakeCable cable(Fixed(false, false, false, false), true, true);
  EXPECT_EQ(SelectAdapterSpeed(cable, 38400), 1);
  // The first byte, 14, is the speed byte for 9600, the rate the port is at; the second, 12, is
  // the one for the requested 38400. The order and the waits are compared exactly, so moving or
  // retiming one step fails the test.
  const std::vector<std::string> expected = {
      "speed 9600",      "priority high", "DTR off", "RTS off",         "wait 100", "RTS on",
      "wait 2",          "DTR on",        "wait 1",  "RTS off",         "wait 1",   "send 14 at 9600",
      "wait 20",         "RTS on",        "wait 1",  "DTR on",          "RTS off",  "wait 1",
      "send 12 at 9600", "wait 20",       "RTS on",  "priority normal",
  };
  EXPECT_EQ(cable.Events(), expected);
  // The caller puts the port at the requested speed afterwards.
  EXPECT_EQ(cable.Speed(), 9600u);
  EXPECT_TRUE(cable.Rts());
  EXPECT_TRUE(cable.Dtr());
}

TEST(SelectAdapterSpeed, SpeedByteForEachRate) {
  struct Case {
    uint32_t bitsPerSecond;
    uint8_t byte;
  };
  const Case cases[] = {
      {115200, 0x10}, {57600, 0x11}, {38400, 0x12}, {19200, 0x13}, {9600, 0x14},
      {4800, 0x15},   {2400, 0x16},  {1200, 0x17},  {600, 0x18},   {300, 0x19},
  };
  // The byte is checked twice, once from the lookup alone and once as it goes out on the line. For
  // 9600 both bytes sent are 14.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bitsPerSecond);
    EXPECT_EQ(AdapterSpeedByte(c.bitsPerSecond), c.byte);
    FakeCable cable(Fixed(false, false, false, false), false, false);
    SelectAdapterSpeed(cable, c.bitsPerSecond);
    std::vector<std::string> sent;
    for (const std::string& e : cable.Events()) {
      // Searching backwards from position 0 can match only at the start, so this keeps the events
      // that begin with "send".
      if (e.rfind("send", 0) == 0) sent.push_back(e);
    }
    char second[32];
    std::snprintf(second, sizeof second, "send %02X at 9600", c.byte);
    EXPECT_EQ(sent, (std::vector<std::string>{"send 14 at 9600", second}));
  }
}

TEST(SelectAdapterSpeed, DoesNothingWhen9600CannotBeSet) {
  FakeCable cable(Fixed(false, false, false, false), true, false);
  cable.RefuseSpeed();
  EXPECT_EQ(SelectAdapterSpeed(cable, 19200), 0);
  // The refusal must be the sole event: no priority change, no line pulse and no byte, so RTS
  // stays on and DTR off as they started.
  EXPECT_EQ(cable.Events(), std::vector<std::string>{"speed 9600 refused"});
  EXPECT_TRUE(cable.Rts());
  EXPECT_FALSE(cable.Dtr());
}

// After the probe, whichever port it ran on: the levels each mode leaves, each change traced once.
TEST(SetDataLines, EachModeLeavesItsLevelsAndTracesThem) {
  struct Case {
    const char* what;
    LineMode mode;
    uint32_t bitsPerSecond;
    // The expected output changes in order, DTR before RTS; an empty list means the mode must
    // leave both lines alone.
    std::vector<std::string> changes;
  } cases[] = {
      {"handshake", LineMode::LINE_HANDSHAKE, 38400, {"DTR on", "RTS on"}},
      {"adapter", LineMode::LINE_ADAPTER, 115200, {"DTR on", "RTS on"}},
      {"speed levels at 9600", LineMode::LINE_SPEED_LEVELS, 9600, {"DTR off", "RTS on"}},
      {"speed levels at 19200", LineMode::LINE_SPEED_LEVELS, 19200, {"DTR on", "RTS off"}},
      {"speed levels at a speed they cannot give", LineMode::LINE_SPEED_LEVELS, 38400, {}},
      {"plain", LineMode::LINE_PLAIN, 9600, {}},
  };
  using q417::testing::TraceDir;
  TraceDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // One log for each case, so that the events of an earlier case cannot mix with those compared
    // here.
    const std::string path = dir.Path(std::string(c.what) + ".log");
    ASSERT_TRUE(trace::Open(path.c_str()));
    // DTR starts on, yet the handshake and adapter rows still expect "DTR on": the level is set
    // even when the line already has it.
    FakeCable cable(Fixed(false, false, false, false), false, true);
    SetDataLines(cable, c.mode, c.bitsPerSecond);
    trace::Close();
    EXPECT_EQ(cable.Events(), c.changes);
    std::vector<std::string> traced;
    // The trace uses the fake's own wording behind "LINE ", so "DTR on" becomes "LINE DTR on" and
    // one list serves both checks.
    for (const std::string& change : c.changes) traced.push_back("LINE " + change);
    EXPECT_EQ(q417::testing::TraceEvents(path), traced);
  }
}

}  // namespace
}  // namespace q417
