// A device left linked by a program that ended without ending the link greets no more. The
// next run ends that link once and negotiates again, and says so in one line.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "cli_fixture.h"
#include "link/protocol.h"

namespace vantrel::testing {
namespace {

constexpr char kRecoveryNote[] = " was still linked (a program ended without ending the link); ended that link";

class CliLinkRecovery : public CliFixture {
 protected:
  uint32_t Ends() { return device->Counters().requests[q417::OP_END]; }
  void ExpectRecovered(const CliRun& run) {
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "vantrel: the device on " + device->SlavePath() + kRecoveryNote + ", negotiating again\n");
  }
};

TEST_F(CliLinkRecovery, ALinkWhoseMarkIsLostIsEndedAndNegotiatedAgain) {
  ASSERT_EQ(Run({"connect"}).status, 0);
  for (const std::string& name : FolderNames(Path("runtime"))) ::unlink(Path("runtime/" + name).c_str());
  const uint32_t ends = Ends();
  const CliRun run = Run({"version"});
  ExpectRecovered(run);
  EXPECT_EQ(run.out, "1.5 56 53 00 00 00 01\n");
  // The left link's end and this run's own.
  EXPECT_EQ(Ends(), ends + 2);
  // Nothing is left: the next run negotiates at once, without a note.
  const CliRun next = Run({"version"});
  EXPECT_EQ(next.status, 0) << next.err;
  EXPECT_EQ(next.err, "");
}

class CliLinkRecoveryAfterKill : public CliLinkRecovery {
 protected:
  void SetUp() override {
    options.paceBaud = 9600;  // the download takes far longer than the test waits
    CliLinkRecovery::SetUp();
    WithDevice([](vsim::Device& d) {
      d.State().disk.AddFile("\\BIG.BIN", std::vector<uint8_t>(40000, 0x42), 0x5A92, 0x6000);
    });
  }
};

TEST_F(CliLinkRecoveryAfterKill, AKilledDownloadLeavesNobodyLockedOut) {
  const size_t before = FolderNames(folder).size();
  CliProcess process = Start({"get", "BIG.BIN", "big.bin"});
  for (int i = 0; i < 1000 && FolderNames(folder).size() == before; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_GT(FolderNames(folder).size(), before) << "the download did not start";
  ASSERT_EQ(::kill(process.pid, SIGKILL), 0);
  EXPECT_EQ(process.Wait().status, 128 + SIGKILL);
  const CliRun run = Run({"version"});
  ExpectRecovered(run);
}

}  // namespace
}  // namespace vantrel::testing
