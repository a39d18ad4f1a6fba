// A mounted device that acknowledges and then falls silent: no request waits in the kernel
// past the response deadline, an interrupted request ends at once, the mount says
// ENOMEDIUM while the device is gone and goes on once it answers again, and it unmounts.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "mount_fixture.h"

namespace vantrel::testing {
namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

class VantrelMountSilent : public MountFixture {
 protected:
  void SetUp() override {
    MountFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    WithDevice([](vsim::Device& d) { d.State().disk.AddFile("\\HELLO.TXT", {'h', 'i', '\n'}, 0x5A92, 0x6000); });
  }
};

TEST_F(VantrelMountSilent, ASilentDeviceGivesEnomediumAndTheMountGoesOnWhenItAnswersAgain) {
  Mount({"--timeout", "2"});
  if (HasFatalFailure()) return;
  // Long enough to outlast the deadline and the probe after it; the device then answers.
  device->UpdateFaults([](vsim::Faults& f) { f.responseDelayMs = 6000; });
  const auto start = Clock::now();
  const ShellRun lost = Shell("ls mnt; echo status $?", 60);
  EXPECT_LT(SecondsSince(start), 10.0);
  EXPECT_NE(lost.output.find("No medium found"), std::string::npos) << lost.output;
  EXPECT_NE(lost.output.find("status 2"), std::string::npos) << lost.output;
  device->UpdateFaults([](vsim::Faults& f) { f.responseDelayMs = 0; });

  ShellRun back;
  const auto retryUntil = Clock::now() + std::chrono::seconds(40);
  do {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    back = Shell("ls mnt && cat mnt/HELLO.TXT", 30);
  } while (back.status != 0 && Clock::now() < retryUntil);
  EXPECT_EQ(back.status, 0) << back.output;
  EXPECT_EQ(back.output, "HELLO.TXT\nhi\n");

  const CliRun run = Unmount();
  EXPECT_FALSE(Mounted());
  EXPECT_NE(run.err.find("no longer answers"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("answers again"), std::string::npos) << run.err;
}

// Without --timeout the deadline is 30 s; an interrupt ends the request long before.
TEST_F(VantrelMountSilent, AnInterruptedRequestEndsAtOnceAndTheMountStillUnmounts) {
  Mount();
  if (HasFatalFailure()) return;
  device->UpdateFaults([](vsim::Faults& f) { f.responseDelayMs = 400000; });
  const auto start = Clock::now();
  const ShellRun cat = Shell("timeout -s INT 1 cat mnt/HELLO.TXT; echo status $?", 60);
  const double seconds = SecondsSince(start);
  EXPECT_LT(seconds, 8.0) << cat.output;
  EXPECT_NE(cat.output.find("status 124"), std::string::npos) << cat.output;

  const auto unmounting = Clock::now();
  Unmount();
  EXPECT_FALSE(Mounted());
  EXPECT_LT(SecondsSince(unmounting), 10.0);
}

}  // namespace
}  // namespace vantrel::testing
