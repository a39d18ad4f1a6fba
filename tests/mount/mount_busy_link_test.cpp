// A mount whose link is busy with a long transfer, at 9600 bit/s: what is cached answers at
// once, and a request waiting for the link can be interrupted without touching the transfer.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "link/protocol.h"
#include "mount_fixture.h"

namespace vantrel::testing {
namespace {

constexpr size_t kBigBytes = 12000;  // about 13 s at 9600 bit/s

class BusyMount : public MountFixture {
 public:
  std::string CatBig() { return Shell("cat mnt/BIG.BIN | wc -c").output; }
  // Another program's get, through the mount's link.
  std::string GetBig() {
    const CliRun run = Run({"get", "BIG.BIN", "-"});
    return run.status == 0 ? std::to_string(run.out.size()) + "\n" : run.err;
  }

 protected:
  void SetUp() override {
    options.paceBaud = 9600;
    MountFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    WithDevice([](vsim::Device& d) {
      d.State().disk.MakeDirectory("\\DOCS");
      d.State().disk.AddFile("\\DOCS\\A.TXT", {'a', '\n'}, 0x5A92, 0x6000);
      d.State().disk.AddFile("\\BIG.BIN", std::vector<uint8_t>(kBigBytes, 0x42), 0x5A92, 0x6000);
      d.State().disk.AddFile("\\SMALL.TXT", {'s', '\n'}, 0x5A92, 0x6000);
    });
    Mount();
  }
  // Starts transfer in the background; returns once the device is sending BIG.BIN.
  std::future<std::string> WhileDownloading(std::function<std::string()> transfer) {
    const uint32_t before = Requests(q417::OP_DOWNLOAD);
    auto running = std::async(std::launch::async, std::move(transfer));
    while (Requests(q417::OP_DOWNLOAD) == before &&
           running.wait_for(std::chrono::milliseconds(10)) == std::future_status::timeout) {
    }
    return running;
  }
  static bool Running(std::future<std::string>& run) {
    return run.wait_for(std::chrono::seconds(0)) == std::future_status::timeout;
  }
};

TEST_F(BusyMount, CachedFoldersAndFilesAnswerWhileACatDownloads) {
  ASSERT_EQ(Shell("ls mnt/DOCS && stat -c %s mnt/SMALL.TXT").output, "A.TXT\n2\n");
  auto cat = WhileDownloading([this] { return CatBig(); });
  // Past the listings' lifetime too: nothing fresher can be had while the link is busy.
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  EXPECT_EQ(Shell("ls mnt/DOCS && stat -c %s mnt/SMALL.TXT && ls -d mnt/*").output,
            "A.TXT\n2\nmnt/BIG.BIN\nmnt/DOCS\nmnt/SMALL.TXT\n");
  EXPECT_TRUE(Running(cat));
  EXPECT_EQ(cat.get(), std::to_string(kBigBytes) + "\n");
}

TEST_F(BusyMount, AnInterruptedWaitLeavesTheLineAndTheTransferGoesOn) {
  struct Case {
    const char* transfer;  // the long call: the mount's own, or another program's through it
    std::string (BusyMount::*run)();
  };
  const Case cases[] = {
      {"the mount's own read", &BusyMount::CatBig},
      {"a client's get", &BusyMount::GetBig},
  };
  for (const Case& c : cases) {
    auto transfer = WhileDownloading([this, &c] { return (this->*c.run)(); });
    const auto start = std::chrono::steady_clock::now();
    const ShellRun waited = Shell("timeout -s INT 1 cat mnt/SMALL.TXT; echo $?");
    EXPECT_EQ(waited.output, "124\n") << c.transfer;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << c.transfer;
    EXPECT_TRUE(Running(transfer)) << c.transfer;
    EXPECT_EQ(transfer.get(), std::to_string(kBigBytes) + "\n") << c.transfer;
    EXPECT_EQ(Shell("cat mnt/SMALL.TXT").output, "s\n") << c.transfer;
  }
}

}  // namespace
}  // namespace vantrel::testing
