// The link exports over a pseudo-terminal against the emulated device.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "device_fixture.h"
#include "q417tov32.h"
#include "temp_folder.h"

namespace q417::testing {
namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr int kPort = 1, kBaud = 4;

double SecondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

class LinkExports : public DeviceFixture {};

// The order matters: u_nego opens the link, the version and reset requests need it open, and u_end
// closes it. TakeReceived empties the record, so each comparison sees the bytes of one call only.
TEST_F(LinkExports, NegotiateVersionResetEnd) {
  int32_t result = 99;
  EXPECT_EQ(u_nego(nullptr, kPort, 5, kBaud, &result), 0);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(TakeReceived(), (Bytes{'L', 'N', 'K'}));

  // The ninth byte is a guard: u_ver fills 8 bytes without a terminating zero, and 0x55 must
  // survive behind them.
  char version[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0x55};
  EXPECT_EQ(u_ver(nullptr, kPort, 5, kBaud, version, &result), 0);
  EXPECT_EQ(result, 0);
  const auto expected = vsim::kDefaultVersion;
  EXPECT_EQ(Bytes(version, version + 8), Bytes(expected.begin(), expected.end()));
  EXPECT_EQ(static_cast<uint8_t>(version[8]), 0x55) << "wrote past the 8 bytes";
  // The fifth byte is 0xFF less the sum of the first four: 0x07 + 0x04 = 0x0B, which gives 0xF4.
  // The closing 0x06 is the ACK by which the PC confirms the answer.
  EXPECT_EQ(TakeReceived(), (Bytes{0x07, 0x00, 0x04, 0x00, 0xF4, 0x06}));

  EXPECT_EQ(u_reset(nullptr, kPort, 5, kBaud, &result), 0);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(TakeReceived(), (Bytes{0x06, 0x00, 0x04, 0x00, 0xF5, 0x06}));

  EXPECT_EQ(u_end(nullptr, kPort, 5, kBaud, &result), 0);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(TakeReceived(), (Bytes{0x00, 0x00, 0x04, 0x00, 0xFB, 0x06}));
}

TEST_F(LinkExports, CommandsOnAClosedLinkFailWithMinusOneAndSendNothing) {
  // Starts at 0, the value of success, so the check also proves that the failing call writes its
  // result.
  int32_t result = 0;
  char version[8] = {};
  EXPECT_EQ(u_ver(nullptr, kPort, 5, kBaud, version, &result), -1);
  EXPECT_EQ(result, -1);
  EXPECT_EQ(u_reset(nullptr, kPort, 5, kBaud, &result), -1);
  EXPECT_EQ(result, -1);
  // Gives stray bytes 100 ms to reach the device; without the pause an empty record would prove
  // little.
  usleep(100 * 1000);
  EXPECT_TRUE(TakeReceived().empty());
}

TEST_F(LinkExports, EndWithoutNegotiationOpensSendsTheEndRequestAndCloses) {
  int32_t result = 99;
  EXPECT_EQ(u_end(nullptr, kPort, 5, kBaud, &result), 0);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(TakeReceived(), (Bytes{0x00, 0x00, 0x04, 0x00, 0xFB, 0x06}));
  // Closed again: a command now finds the link closed, and any program may open the tty.
  EXPECT_EQ(u_reset(nullptr, kPort, 5, kBaud, &result), -1);
  // A tty left in exclusive mode refuses this open with EBUSY, unless the process is privileged.
  // O_NOCTTY keeps the terminal from becoming the controlling one, and O_NONBLOCK keeps the open
  // from waiting for a carrier.
  const int fd = open(device->SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  EXPECT_GE(fd, 0);
  if (fd >= 0) close(fd);
}

TEST_F(LinkExports, NegotiateOnALiveLinkAnswersThroughTheVersionProbe) {
  int32_t result = 99;
  ASSERT_EQ(u_nego(nullptr, kPort, 5, kBaud, &result), 0);
  // Drops the LNK of the first negotiation, so that the next comparison shows the second one
  // sending a version request in its place.
  TakeReceived();
  EXPECT_EQ(u_nego(nullptr, kPort, 5, kBaud, &result), 0);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(TakeReceived(), (Bytes{0x07, 0x00, 0x04, 0x00, 0xF4, 0x06}));
  // One answer after two negotiations: the first handshake does not count as an answered request,
  // the version probe does.
  EXPECT_EQ(device->Counters().answers, 1u);
}

// Greets at its own pace, which the wait after a restart is made of.
class RestartedDevice : public LinkExports {
 protected:
  RestartedDevice() { options.device.greetIntervalMs = vsim::DeviceOptions{}.greetIntervalMs; }
};

TEST_F(RestartedDevice, NegotiateRunsOnItsNextGreeting) {
  int32_t result = 99;
  ASSERT_EQ(u_nego(nullptr, kPort, 5, kBaud, &result), 0);
  device->PowerCycle();
  const auto start = Clock::now();
  // A time limit far beyond the probe's resends, so that only the probe's own end counts.
  EXPECT_EQ(u_nego(nullptr, kPort, 30, kBaud, &result), 0);
  const double took = SecondsSince(start);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(device->Counters().answers, 2u);
  // The greeting refuses the version probe; the resends it costs are not waited out.
  EXPECT_LT(took, 2.5);
  RecordProperty("seconds", std::to_string(took));
  char version[8];
  EXPECT_EQ(u_ver(nullptr, kPort, 5, kBaud, version, &result), 0) << "the link is up again";
}

TEST_F(LinkExports, NegotiateWithASilentDeviceTimesOutAndClosesThePort) {
  device->UpdateFaults([](vsim::Faults& f) { f.silent = true; });
  int32_t result = 0;
  const auto start = Clock::now();
  EXPECT_EQ(u_nego(nullptr, kPort, 3, kBaud, &result), -1);
  const double took = SecondsSince(start);
  EXPECT_EQ(result, -5);
  // Bounded on both sides: the call may neither give up early nor overrun its 3 seconds by more
  // than half a second.
  EXPECT_NEAR(took, 3.0, 0.5);
  const int fd = open(device->SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  EXPECT_GE(fd, 0) << "the port was left open";
  if (fd >= 0) close(fd);
  // -1 at once, where a link still thought open would wait for the silent device and end with -5.
  EXPECT_EQ(u_reset(nullptr, kPort, 5, kBaud, &result), -1);
  EXPECT_EQ(result, -1);
}

TEST_F(LinkExports, DeviceFaultsReachTheCallerAsResultCodes) {
  int32_t result = 0;
  ASSERT_EQ(u_nego(nullptr, kPort, 5, kBaud, &result), 0);
  struct Case {
    const char* name;
    vsim::Faults faults;
    int32_t expected;
  };
  vsim::Faults naks, can, corrupt, split, wrong, status;
  naks.nakRequests = 5;
  can.canRequests = true;
  corrupt.corruptResponses = 3;
  split.splitChunk = 2;
  split.splitGapMs = 20;
  wrong.wrongOp = 6;
  status.statusFor[7] = 5;
  const Case cases[] = {{"five NAKs", naks, 0}, {"CAN", can, -1},        {"three corrupt", corrupt, 0},
                        {"split", split, 0},    {"wrong op", wrong, -1}, {"status 5", status, 5}};
  for (const auto& c : cases) {
    device->SetFaults(c.faults);
    char version[8];
    u_ver(nullptr, kPort, 9, kBaud, version, &result);
    EXPECT_EQ(result, c.expected) << c.name;
  }
}

TEST_F(LinkExports, BadPortsFailWithMinusOneAndWriteNothing) {
  std::string regular = q417::testing::TempPattern("q417-not-a-tty");
  const int fd = mkstemp(regular.data());
  ASSERT_GE(fd, 0);
  for (const char* path : {"/dev/q417-no-such-port", regular.c_str()}) {
    setenv("VANTREL_COM1", path, 1);
    int32_t result = 0;
    EXPECT_EQ(u_nego(nullptr, kPort, 2, kBaud, &result), -1) << path;
    EXPECT_EQ(result, -1) << path;
    EXPECT_EQ(u_end(nullptr, kPort, 2, kBaud, &result), -1) << path;
    EXPECT_EQ(result, -1) << path;
  }
  EXPECT_EQ(lseek(fd, 0, SEEK_END), 0) << "bytes were written to a regular file";
  close(fd);
  unlink(regular.c_str());
  setenv("VANTREL_COM1", device->SlavePath().c_str(), 1);
}

TEST_F(LinkExports, DeviceThatDisappearsMidCommandEndsItWithoutHangOrSpin) {
  int32_t result = 0;
  ASSERT_EQ(u_nego(nullptr, kPort, 5, kBaud, &result), 0);
  device->UpdateFaults([](vsim::Faults& f) { f.responseDelayMs = 5000; });
  std::thread unplug([&] {
    usleep(200 * 1000);
    device->Hangup();
  });
  const auto start = Clock::now();
  char version[8];
  EXPECT_EQ(u_ver(nullptr, kPort, 0, kBaud, version, &result), -1);
  EXPECT_EQ(result, -1);
  EXPECT_LT(SecondsSince(start), 2.0);
  unplug.join();
  // The adapter went with its device node. (The pty's number is free again once the library
  // let the dead line go, and another test's emulator may take it: the path must not lead on.)
  setenv("VANTREL_COM1", (q417::testing::TempFolder() + "/q417-unplugged-" + std::to_string(getpid())).c_str(), 1);
  // Later commands end at once, without busy reading.
  const double cpu = ProcessCpuSeconds();
  EXPECT_EQ(u_reset(nullptr, kPort, 0, kBaud, &result), -1);
  EXPECT_EQ(u_end(nullptr, kPort, 0, kBaud, &result), -1);
  EXPECT_LT(ProcessCpuSeconds() - cpu, 0.5);
}

TEST_F(LinkExports, SecondProcessIsRefusedWhileACallRunsAndWhileWeOwnThePort) {
  // A call that runs: negotiate with a silent device for up to 3 seconds.
  device->UpdateFaults([](vsim::Faults& f) { f.silent = true; });
  std::thread running([] {
    int32_t r = 0;
    u_nego(nullptr, kPort, 3, kBaud, &r);
  });
  // Half a second lets the thread get into its call and leaves more than two of its 3 seconds for
  // the client to be refused.
  usleep(500 * 1000);
  Client during = StartClient("ver", 2);
  EXPECT_EQ(during.ReadLine(), "-6");
  during.Wait();
  // The negotiation must be over before the faults are cleared, or the device would answer it and
  // it would succeed.
  running.join();

  device->SetFaults({});
  int32_t result = 0;
  ASSERT_EQ(u_nego(nullptr, kPort, 5, kBaud, &result), 0);
  for (const char* command : {"ver", "end", "nego"}) {
    Client owned = StartClient(command, 2);
    EXPECT_EQ(owned.ReadLine(), "-6") << command;
    owned.Wait();
  }
  // Had the other process's end request got through, the device would have dropped the link and
  // this version request would fail.
  char version[8];
  EXPECT_EQ(u_ver(nullptr, kPort, 5, kBaud, version, &result), 0) << "the other process touched our link";
}

TEST_F(LinkExports, ProcessKilledWhileOwningThePortOrHoldingTheBusyWordLocksNobodyOut) {
  // This client negotiates, reports the result and keeps the link, so the kill strikes an owner
  // that is not inside a call.
  Client owner = StartClient("hold-nego", 5);
  ASSERT_EQ(owner.ReadLine(), "0");
  owner.Kill();
  owner.Wait();
  int32_t result = 0;
  // The device still thinks the dead process's link is up: end it, then negotiate afresh.
  EXPECT_EQ(u_end(nullptr, kPort, 5, kBaud, &result), 0) << result;
  EXPECT_EQ(u_nego(nullptr, kPort, 5, kBaud, &result), 0) << result;
  // Gives the port up again, because the next client could not get it while this process owns the
  // link.
  EXPECT_EQ(u_end(nullptr, kPort, 5, kBaud, &result), 0) << result;

  device->UpdateFaults([](vsim::Faults& f) { f.silent = true; });
  Client busy = StartClient("nego", 0);  // waits for ever in its call
  usleep(300 * 1000);
  Client refused = StartClient("ver", 2);
  // The refusal shows that the busy client really is inside its call, so the kill below takes a
  // process that holds the busy word.
  EXPECT_EQ(refused.ReadLine(), "-6");
  refused.Wait();
  busy.Kill();
  busy.Wait();
  device->SetFaults({});
  EXPECT_EQ(u_nego(nullptr, kPort, 5, kBaud, &result), 0) << result;
}

// The device under a path of its own, as the emulator's --link (or a udev name) gives it, so
// that a device that comes back comes back under the same name.
class LinkExportsOnALink : public LinkExports {
 protected:
  void SetUp() override {
    options.linkPath = ScratchFolder("link") + "/vantrel";
    LinkExports::SetUp();
    setenv("VANTREL_COM1", options.linkPath.c_str(), 1);
  }
  void Restart() {
    device->Stop();
    delete device;
    device = new vsim::DeviceServer(options);
    ASSERT_TRUE(device->Start()) << device->Error();
  }
};

// Whether this process still has a descriptor on the tty that was at `path`.
bool Holds(const std::string& path) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
    const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
    if (target == path || target == path + " (deleted)") return true;
  }
  return false;
}

// The line goes away between two calls and comes back on the same path: the call that finds
// it gone fails with -1 at once and lets the port go, so the next call opens the path again.
TEST_F(LinkExportsOnALink, LineThatWentAwayIsOpenedAgainByTheNextCall) {
  struct Way {
    const char* name;
    bool hangUpFirst;  // the pty's master closed under our open slave before the restart
  };
  for (const Way way : {Way{"emulator restarted", false}, Way{"master closed, then restarted", true}}) {
    SCOPED_TRACE(way.name);
    int32_t result = 0;
    ASSERT_EQ(u_nego(nullptr, kPort, 5, kBaud, &result), 0) << result;
    const std::string oldSlave = device->SlavePath();
    ASSERT_TRUE(Holds(oldSlave));
    if (way.hangUpFirst) device->Hangup();
    Restart();
    const auto start = Clock::now();
    char version[8];
    EXPECT_EQ(u_ver(nullptr, kPort, 5, kBaud, version, &result), -1);
    EXPECT_EQ(result, -1);
    EXPECT_LT(SecondsSince(start), 2.0);
    EXPECT_FALSE(Holds(oldSlave)) << "the dead descriptor was kept";
    EXPECT_EQ(u_nego(nullptr, kPort, 5, kBaud, &result), 0) << result;
    EXPECT_EQ(u_ver(nullptr, kPort, 5, kBaud, version, &result), 0) << result;
    EXPECT_EQ(u_end(nullptr, kPort, 5, kBaud, &result), 0) << result;
  }
}

}  // namespace
}  // namespace q417::testing
