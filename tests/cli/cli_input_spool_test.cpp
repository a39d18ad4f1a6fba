// put - reads standard input into a temporary file before anything is sent: only as far as the
// device has room, and a signal while it waits for more ends the run with nothing left behind.
#include <gtest/gtest.h>

#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <utility>

#include "cli_fixture.h"
#include "link/protocol.h"

namespace vantrel::testing {
namespace {

constexpr uint32_t kDiskBytes = 256 * 1024;

class CliInputSpool : public CliFixture {
 protected:
  void SetUp() override {
    options.device.diskBytes = kDiskBytes;
    CliFixture::SetUp();
    ASSERT_EQ(::mkdir(Path("tmp").c_str(), 0700), 0);
    SetEnvironment("TMPDIR=" + Path("tmp"));
  }

  uint32_t FreeBytes() {
    uint32_t free = 0;
    WithDevice([&](vsim::Device& d) { free = d.State().disk.FreeBytes(); });
    return free;
  }

  // Whether a put - has begun to read: its spool file is in the temporary folder.
  bool Spooling() {
    for (int i = 0; i < 1000; ++i) {
      for (const std::string& name : FolderNames(Path("tmp"))) {
        struct stat st {};
        if (::stat((Path("tmp") + "/" + name + "/data").c_str(), &st) == 0) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
};

TEST_F(CliInputSpool, EndlessInputStopsAtTheRoomTheDeviceHas) {
  struct Row {
    const char* what;
    uint32_t replacedBytes;  // an S.TXT already there, whose room an upload gets back
  };
  for (const Row& row : {Row{"a new file", 0}, Row{"over a file", 10000}}) {
    SCOPED_TRACE(row.what);
    WithDevice([&](vsim::Device& d) {
      d.State().disk.Delete("\\S.TXT");
      if (row.replacedBytes)
        d.State().disk.AddFile("\\S.TXT", std::vector<uint8_t>(row.replacedBytes, 'x'), 0x5A92, 0x6000);
    });
    const auto before = DeviceFile("\\S.TXT");
    const uint32_t free = FreeBytes();
    const CliRun run = Start({"put", "-", "S.TXT"}, StartOptions{.stdinPath = "/dev/zero"}).Wait();
    EXPECT_EQ(run.status, 6) << run.err;
    const std::string room = std::to_string(free + row.replacedBytes);
    EXPECT_NE(run.err.find(": standard input is longer than the " + room +
                           " bytes the device has room for; nothing was sent\n"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(Requests(q417::OP_UPLOAD), 0u);
    EXPECT_EQ(DeviceFile("\\S.TXT"), before);
    EXPECT_EQ(FolderNames(Path("tmp")), std::vector<std::string>{});
  }
  // What just fits goes up whole.
  WithDevice([](vsim::Device& d) { d.State().disk.Delete("\\S.TXT"); });
  const std::string whole(FreeBytes(), 'y');
  const CliRun fits = Run({"put", "-", "S.TXT"}, whole);
  EXPECT_EQ(fits.status, 0) << fits.err;
  EXPECT_EQ(DeviceFile("\\S.TXT"), Bytes(whole));
  EXPECT_EQ(FolderNames(Path("tmp")), std::vector<std::string>{});
}

TEST_F(CliInputSpool, SignalWhileWaitingForInputEndsTheRunAndLeavesNothing) {
  struct Row {
    int signal;
    int times;   // the third of them stops the program at once
    int status;  // as a shell reports a program that signal ended
  };
  for (const Row& row : {Row{SIGINT, 1, 130}, Row{SIGHUP, 1, 129}, Row{SIGTERM, 1, 143}, Row{SIGTERM, 3, 143}}) {
    SCOPED_TRACE(std::string(strsignal(row.signal)) + " x" + std::to_string(row.times));
    // A pipe that has given a little and stays open, as a slow producer's does.
    CliProcess process = Start({"put", "-", "SLOW.TXT"}, StartOptions{.input = "a first line\n", .holdInput = true});
    ASSERT_TRUE(Spooling());
    for (int i = 0; i < row.times; ++i) ASSERT_EQ(::kill(process.pid, row.signal), 0);
    const auto sent = std::chrono::steady_clock::now();
    // The pipe stays open until the program has ended: the signal alone ends the reading.
    const int input = std::exchange(process.inFd, -1);
    const CliRun run = process.Wait();
    ::close(input);
    EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(5));
    EXPECT_EQ(run.status, row.status) << run.out << run.err;
    if (row.times == 1) {
      EXPECT_EQ(run.err,
                "vantrel: put -: result -3: Cancel! :-3: interrupted while reading standard input; "
                "nothing was sent\n");
    }
    EXPECT_EQ(FolderNames(Path("tmp")), std::vector<std::string>{});
    EXPECT_EQ(DeviceFile("\\SLOW.TXT"), std::nullopt);
    EXPECT_EQ(Requests(q417::OP_UPLOAD), 0u);
    // The link was ended: the next command negotiates at once.
    const CliRun next = Run({"--timeout", "5", "version"});
    EXPECT_EQ(next.status, 0) << next.err;
  }
}

}  // namespace
}  // namespace vantrel::testing
