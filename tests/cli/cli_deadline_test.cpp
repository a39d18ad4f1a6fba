// A device that acknowledges a request and then says nothing: every command, the shell
// included, ends by its response deadline with -5 (exit 4) and says so, and a transfer that
// keeps moving outlives the deadline.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "cli_fixture.h"
#include "link/protocol.h"
#include "scripted_device.h"

namespace vantrel::testing {
namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

class CliDeadline : public CliFixture {};

// Every request is acknowledged and never answered (the end request excepted, which the
// scripted device answers itself).
std::vector<uint8_t> AckThenNothing(const ScriptedRequest&) { return {}; }

TEST_F(CliDeadline, EveryCommandEndsWhenTheDeviceFallsSilentAfterItsAck) {
  ScriptedDevice silent(AckThenNothing);
  std::string error;
  ASSERT_TRUE(silent.Start(&error)) << error;
  const std::vector<std::vector<std::string>> commands = {
      {"ls"}, {"ls", "-l", "\\"}, {"version"}, {"time"}, {"power"}, {"rm", "HELLO.TXT"},
      {"mkdir", "NEW"}, {"get", "HELLO.TXT", "-"}, {"chkdsk"},
  };
  for (const auto& command : commands) {
    SCOPED_TRACE(command[0]);
    std::vector<std::string> args = {"--port", silent.SlavePath(), "--timeout", "2"};
    args.insert(args.end(), command.begin(), command.end());
    const auto start = Clock::now();
    const CliRun run = RunBare(args);
    EXPECT_LT(SecondsSince(start), 10.0);
    EXPECT_EQ(run.status, 4) << run.err;
    EXPECT_NE(run.err.find("result -5"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("the device acknowledged and then sent nothing for 2 s"), std::string::npos) << run.err;
  }
}

// No --timeout: a quick command's default deadline ends it.
TEST_F(CliDeadline, TheDefaultDeadlineEndsAQuickCommand) {
  ScriptedDevice silent(AckThenNothing);
  std::string error;
  ASSERT_TRUE(silent.Start(&error)) << error;
  const auto start = Clock::now();
  const CliRun run = RunBare({"--port", silent.SlavePath(), "version"});
  const double seconds = SecondsSince(start);
  EXPECT_EQ(run.status, 4) << run.err;
  EXPECT_NE(run.err.find("sent nothing for 30 s"), std::string::npos) << run.err;
  EXPECT_GE(seconds, 29.0);
  EXPECT_LT(seconds, 45.0);
}

// The shell ends the silent command, negotiates again for the next and goes on.
TEST_F(CliDeadline, TheShellGoesOnAfterACommandCutOffByItsDeadline) {
  ScriptedDevice device([](const ScriptedRequest& r) {
    if (r.op == q417::OP_VER) return std::vector<uint8_t>{};
    if (r.op == q417::OP_DIR) return DirectoryPage(1, {Entry("ONE.TXT")});
    return Response(r.op, 0, 0);
  });
  std::string error;
  ASSERT_TRUE(device.Start(&error)) << error;
  const auto start = Clock::now();
  CliProcess shell = Start({"--port", device.SlavePath(), "--timeout", "2", "shell", "-k"},
                           StartOptions{.input = "version\nls\n", .withPort = false});
  const CliRun done = shell.Wait();
  EXPECT_LT(SecondsSince(start), 30.0);
  EXPECT_EQ(done.status, 4) << done.err;
  EXPECT_NE(done.err.find("version: result -5"), std::string::npos) << done.err;
  EXPECT_NE(done.err.find("sent nothing for 2 s"), std::string::npos) << done.err;
  EXPECT_EQ(done.out, "ONE.TXT\n");
}

// A download that takes longer than the deadline at line speed is not cut off: each block
// starts the deadline again.
class CliDeadlinePaced : public CliFixture {
 protected:
  void SetUp() override {
    options.paceBaud = 2400;
    CliFixture::SetUp();
  }
};

TEST_F(CliDeadlinePaced, ATransferThatKeepsMovingOutlivesTheDeadline) {
  const std::vector<uint8_t> contents(1400, 'x');
  WithDevice([&](vsim::Device& d) { d.State().disk.AddFile("\\BIG.TXT", contents, 0x5A92, 0x6000); });
  const auto start = Clock::now();
  const CliRun run = Run({"--timeout", "2", "get", "BIG.TXT", Path("BIG.TXT")});
  EXPECT_GT(SecondsSince(start), 4.0);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFile(Path("BIG.TXT")), std::string(contents.begin(), contents.end()));
}

}  // namespace
}  // namespace vantrel::testing
