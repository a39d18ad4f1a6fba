// Ctrl-C, a hang-up or a termination request during a long get: the library's cancel ends
// it, nothing partial stays behind, and a file that was there before is untouched.
#include <gtest/gtest.h>

#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "cli_fixture.h"

namespace vantrel::testing {
namespace {

class CliInterrupt : public CliFixture {
 protected:
  void SetUp() override {
    // 9600 bit/s: the 40 000-byte file takes about 45 s, far longer than the test waits.
    options.paceBaud = 9600;
    CliFixture::SetUp();
    WithDevice([](vsim::Device& d) {
      d.State().disk.AddFile("\\BIG.BIN", std::vector<uint8_t>(40000, 0x42), 0x5A92, 0x6000);
    });
  }

  // Waits until the download's temporary file shows up beside the target.
  bool TransferUnderWay(const std::vector<std::string>& before) {
    for (int i = 0; i < 1000; ++i) {
      if (FolderNames(folder).size() > before.size()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
};

TEST_F(CliInterrupt, CtrlCHangUpOrTerminationDuringGetLeavesNoFileAndKeepsTheOldOne) {
  struct Row {
    int signal;
    bool existing;
    int status;  // as a shell reports a program that signal ended
  };
  for (const Row& row :
       {Row{SIGINT, false, 130}, Row{SIGINT, true, 130}, Row{SIGHUP, true, 129}, Row{SIGTERM, false, 143}}) {
    SCOPED_TRACE(std::string(strsignal(row.signal)) + (row.existing ? " over an existing file" : " new file"));
    ::unlink(Path("big.bin").c_str());
    if (row.existing) WriteFile(Path("big.bin"), "the old contents");
    const std::vector<std::string> before = FolderNames(folder);
    CliProcess process = Start({"get", "BIG.BIN", "big.bin"});
    ASSERT_TRUE(TransferUnderWay(before));
    ASSERT_EQ(::kill(process.pid, row.signal), 0);
    const CliRun run = process.Wait();
    EXPECT_EQ(run.status, row.status);
    EXPECT_EQ(run.err, "vantrel: get BIG.BIN: result -3: Cancel! :-3\n");
    EXPECT_EQ(FolderNames(folder), before);
    if (row.existing) {
      EXPECT_EQ(ReadFile(Path("big.bin")), "the old contents");
    }
    // The link was ended properly: the next command negotiates at once.
    const CliRun next = Run({"--timeout", "5", "version"});
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_EQ(next.err, "");
  }
}

// Ctrl-C in a tree is the user's choice, not a file that failed.
TEST_F(CliInterrupt, CtrlCDuringATreeSaysCancelled) {
  WithDevice([](vsim::Device& d) {
    d.State().disk.MakeDirectory("\\TREE");
    d.State().disk.AddFile("\\TREE\\BIG.BIN", std::vector<uint8_t>(40000, 0x42), 0x5A92, 0x6000);
  });
  ::mkdir(Path("tree").c_str(), 0700);
  const std::vector<std::string> before = FolderNames(Path("tree"));
  CliProcess process = Start({"get", "-r", "TREE", "tree"});
  for (int i = 0; i < 1000 && FolderNames(Path("tree")).size() == before.size(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(::kill(process.pid, SIGINT), 0);
  const CliRun run = process.Wait();
  EXPECT_EQ(run.status, 130);
  EXPECT_EQ(run.out, "get: cancelled: 0 transferred (0 bytes), 0 up to date, 0 excluded\n");
  EXPECT_EQ(run.err, "vantrel: get TREE\\BIG.BIN: result -3: Cancel! :-3\n");
  EXPECT_EQ(FolderNames(Path("tree")), before);
}

}  // namespace
}  // namespace vantrel::testing
