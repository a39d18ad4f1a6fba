// A device that acknowledges a request and then says nothing: every command, the shell
// included, ends by its response deadline with -5 (exit 4) and says so, and a transfer that
// keeps moving outlives the deadline.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <memory>

#include "cli/response_deadline.h"
#include "cli_fixture.h"
#include "link/protocol.h"
#include "scripted_device.h"

namespace vantrel::testing {
namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

TEST(ResponseDeadline, EachKindsSecondsFromTheDefaultsTheConfigAndTimeout) {
  struct Row {
    CallKind kind;
    std::optional<int> timeout, deadline;
    int seconds;
  };
  const Row rows[] = {
      {CallKind::kQuick, std::nullopt, std::nullopt, 30},
      {CallKind::kLong, std::nullopt, std::nullopt, 600},
      {CallKind::kProbe, std::nullopt, std::nullopt, 3},
      {CallKind::kQuick, std::nullopt, 5, 5},
      {CallKind::kLong, std::nullopt, 5, 600},
      {CallKind::kLong, std::nullopt, 900, 900},
      {CallKind::kQuick, 10, std::nullopt, 10},
      {CallKind::kQuick, 60, std::nullopt, 30},
      {CallKind::kQuick, 0, 5, 0},
      {CallKind::kLong, 100, std::nullopt, 100},
  };
  for (const Row& r : rows)
    EXPECT_EQ(DeadlineSeconds(r.kind, r.timeout, r.deadline), r.seconds)
        << static_cast<int>(r.kind) << " " << r.timeout.value_or(-1) << " " << r.deadline.value_or(-1);
}

// The config's deadline, short so that the cases end soon.
class CliDeadline : public CliFixture {
 protected:
  void SetUp() override {
    CliFixture::SetUp();
    ::mkdir(Path("config").c_str(), 0700);
    ::mkdir(Path("config/vantrel").c_str(), 0700);
    WriteFile(Path("config/vantrel/config"), "deadline = 2\n");
    SetEnvironment("XDG_CONFIG_HOME=" + Path("config"));
  }
};

// Every request is acknowledged and never answered (the end request excepted, which the
// scripted device answers itself).
std::vector<uint8_t> AckThenNothing(const ScriptedRequest&) { return {}; }

TEST_F(CliDeadline, EveryCommandEndsWhenTheDeviceFallsSilentAfterItsAck) {
  ScriptedDevice silent(AckThenNothing);
  std::string error;
  ASSERT_TRUE(silent.Start(&error)) << error;
  const std::vector<std::vector<std::string>> commands = {
      {"ls"},    {"ls", "-l", "\\"},  {"version"},      {"time"},
      {"power"}, {"rm", "HELLO.TXT"}, {"mkdir", "NEW"}, {"get", "HELLO.TXT", "-"},
  };
  for (const auto& command : commands) {
    SCOPED_TRACE(command[0]);
    std::vector<std::string> args = {"--port", silent.SlavePath()};
    args.insert(args.end(), command.begin(), command.end());
    const auto start = Clock::now();
    const CliRun run = RunBare(args);
    EXPECT_LT(SecondsSince(start), 10.0);
    EXPECT_EQ(run.status, 4) << run.err;
    EXPECT_NE(run.err.find("result -5"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("the device acknowledged and then sent nothing for 2 s"), std::string::npos) << run.err;
  }
}

// Without the config's: a quick command's default deadline ends it.
class CliDefaultDeadline : public CliFixture {};

TEST_F(CliDefaultDeadline, EndsAQuickCommand) {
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
  CliProcess shell =
      Start({"--port", device.SlavePath(), "shell", "-k"}, StartOptions{.input = "version\nls\n", .withPort = false});
  const CliRun done = shell.Wait();
  EXPECT_LT(SecondsSince(start), 30.0);
  EXPECT_EQ(done.status, 4) << done.err;
  EXPECT_NE(done.err.find("version: result -5"), std::string::npos) << done.err;
  EXPECT_NE(done.err.find("sent nothing for 2 s"), std::string::npos) << done.err;
  EXPECT_EQ(done.out, "ONE.TXT\n");
}

// A download that takes longer than the deadline at line speed is not cut off: each block
// starts the deadline again.
class CliDeadlinePaced : public CliDeadline {
 protected:
  void SetUp() override {
    options.paceBaud = 2400;
    CliDeadline::SetUp();
  }
};

TEST_F(CliDeadlinePaced, ATransferThatKeepsMovingOutlivesTheDeadline) {
  const std::vector<uint8_t> contents(1400, 'x');
  WithDevice([&](vsim::Device& d) { d.State().disk.AddFile("\\BIG.TXT", contents, 0x5A92, 0x6000); });
  const auto start = Clock::now();
  const CliRun run = Run({"get", "BIG.TXT", Path("BIG.TXT")});
  EXPECT_GT(SecondsSince(start), 4.0);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFile(Path("BIG.TXT")), std::string(contents.begin(), contents.end()));
}

}  // namespace
}  // namespace vantrel::testing
