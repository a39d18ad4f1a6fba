// A device that falls silent in the middle of a transfer, over a pseudo-terminal and in real
// time: the library gives up by itself after its retries (about 50 s for a download, 100 s for
// an upload or a system-file write), whatever the time limit, and the next call works.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "device_fixture.h"
#include "q417tov32.h"

namespace q417::testing {
namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;
constexpr int kPort = 1, kBaud = 4;
constexpr int kSilentAfter = 2;

double SecondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

class SilentDevice : public DeviceFixture {
 protected:
  void SetUp() override {
    DeviceFixture::SetUp();
    dir = ScratchFolder("silent");
    ASSERT_FALSE(dir.empty());
    int32_t result = 0;
    ASSERT_EQ(u_nego(nullptr, kPort, 5, kBaud, &result), 0);
    device->UpdateFaults([](vsim::Faults& f) { f.silentAfterBlock = kSilentAfter; });
  }
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    while (dirent* e = readdir(d))
      if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names.push_back(e->d_name);
    closedir(d);
    return names;
  }
  // The call that failed released the busy word and the port: the next one goes through.
  void ExpectNextCallWorks() {
    device->SetFaults({});
    int32_t result = 99;
    char version[8];
    EXPECT_EQ(u_ver(nullptr, kPort, 5, kBaud, version, &result), 0);
    EXPECT_EQ(result, 0);
  }
  void Download(int32_t viewMode) {
    device->WithDevice([](vsim::Device& d) { d.State().disk.AddFile("\\BIG.BIN", Bytes(5000, 0x33), 0x5A92, 0x6000); });
    const std::string local = dir + "/big";
    std::ofstream(local) << "old";
    TakeReceived();
    int32_t result = 0;
    const auto start = Clock::now();
    EXPECT_EQ(u_download(nullptr, kPort, viewMode, kBaud, "\\BIG.BIN", local.c_str(), &result), -1);
    const double took = SecondsSince(start);
    EXPECT_EQ(result, -1);
    // Five waits of 10 s after block 2, each but the last answered with NAK; then CAN.
    EXPECT_NEAR(took, 50.0, 2.0);
    const Bytes sent = TakeReceived();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back(), 0x18);
    EXPECT_EQ(Files(), std::vector<std::string>{"big"}) << "no temporary file left";
    std::string kept;
    std::getline(std::ifstream(local), kept);
    EXPECT_EQ(kept, "old");
    ExpectNextCallWorks();
  }
  // Block 3 goes out ten times, 10 s apart; the tenth wait gives up.
  void ExpectBlockGiveUp(Clock::time_point start, int32_t result) {
    EXPECT_EQ(result, -1);
    EXPECT_NEAR(SecondsSince(start), 100.0, 2.0);
    EXPECT_EQ(device->Counters().transfer.blocksReceived, static_cast<uint32_t>(kSilentAfter + 10));
  }
  std::string dir;
};

TEST_F(SilentDevice, DownloadGivesUpWithMinusOne) { Download(0); }

TEST_F(SilentDevice, DownloadGivesUpWithMinusOneBeforeALongerTimeLimit) { Download(120); }

TEST_F(SilentDevice, UploadGivesUpWithMinusOne) {
  const std::string local = dir + "/up";
  std::ofstream(local) << std::string(5000, 'u');
  int32_t result = 0;
  const auto start = Clock::now();
  EXPECT_EQ(u_upload(nullptr, kPort, 0, kBaud, local.c_str(), "\\UP.BIN", &result), -1);
  ExpectBlockGiveUp(start, result);
  ExpectNextCallWorks();
  bool stored = true;
  device->WithDevice([&](vsim::Device& d) { stored = d.State().disk.Contents("\\UP.BIN").has_value(); });
  EXPECT_FALSE(stored);
}

TEST_F(SilentDevice, SystemFileWriteGivesUpWithMinusOne) {
  std::array<uint8_t, 512> before{};
  device->WithDevice([&](vsim::Device& d) { before = d.State().sysFile; });
  const Bytes sys(512, 0x77);
  int32_t result = 0;
  const auto start = Clock::now();
  EXPECT_EQ(u_ssysfile(nullptr, kPort, 0, kBaud, sys.data(), &result), -1);
  ExpectBlockGiveUp(start, result);
  ExpectNextCallWorks();
  std::array<uint8_t, 512> after{};
  device->WithDevice([&](vsim::Device& d) { after = d.State().sysFile; });
  EXPECT_EQ(after, before);
}

}  // namespace
}  // namespace q417::testing
