// The aids for scripts: a cancel from another thread, and the caller's own progress report.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "device_fixture.h"
#include "q417tov32.h"

namespace q417::testing {
namespace {

constexpr int kPort = 1, kBaud = 4;

struct Report {
  int64_t done;
  int64_t total;
};

void Record(void* context, int64_t done, int64_t total) {
  static_cast<std::vector<Report>*>(context)->push_back({done, total});
}

class ScriptingAids : public DeviceFixture {
 protected:
  void SetUp() override {
    DeviceFixture::SetUp();
    dir = ScratchFolder("aids");
    ASSERT_FALSE(dir.empty());
    device->WithDevice(
        [](vsim::Device& d) { d.State().disk.AddFile("\\F.BIN", std::vector<uint8_t>(300, 7), 0x5A92, 0x6000); });
    int32_t result = 0;
    ASSERT_EQ(u_nego(nullptr, kPort, 10, kBaud, &result), 0);
  }
  void TearDown() override {
    q417_set_progress(nullptr, nullptr);
    DeviceFixture::TearDown();
  }
  std::string dir;
};

TEST_F(ScriptingAids, ProgressReportsEveryBlockOfEachDirection) {
  std::vector<Report> reports;
  q417_set_progress(&Record, &reports);
  int32_t result = 0;
  const std::string local = dir + "/f.bin";
  ASSERT_EQ(u_download(nullptr, kPort, 10, kBaud, "\\F.BIN", local.c_str(), &result), 0) << result;
  ASSERT_EQ(u_upload(nullptr, kPort, 10, kBaud, local.c_str(), "G.BIN", &result), 0) << result;
  uint8_t sysFile[Q417_SYSFILE_SIZE] = {};
  ASSERT_EQ(u_ssysfile(nullptr, kPort, 10, kBaud, sysFile, &result), 0) << result;
  q417_set_progress(nullptr, nullptr);
  ASSERT_EQ(u_download(nullptr, kPort, 10, kBaud, "\\F.BIN", local.c_str(), &result), 0);

  // Three blocks each way (the last one 44 bytes), then four of the system file; nothing after
  // the report was turned off.
  const std::vector<std::pair<int64_t, int64_t>> expected = {{128, 300}, {256, 300}, {300, 300}, {128, 300},
                                                             {256, 300}, {300, 300}, {128, 512}, {256, 512},
                                                             {384, 512}, {512, 512}};
  ASSERT_EQ(reports.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(reports[i].done, expected[i].first) << i;
    EXPECT_EQ(reports[i].total, expected[i].second) << i;
  }
}

TEST_F(ScriptingAids, CancelFromAnotherThreadEndsTheRunningCall) {
  EXPECT_EQ(q417_cancel(), -1);  // nothing runs
  // The device never answers, so only the cancel ends the call.
  device->UpdateFaults([](vsim::Faults& f) { f.silent = true; });
  std::atomic<bool> started{false};
  std::thread canceller([&] {
    while (!started) std::this_thread::yield();
    // Until the call has registered itself, there is nothing to cancel yet.
    while (q417_cancel() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  int32_t result = 0;
  uint8_t version[8] = {};
  started = true;
  EXPECT_EQ(u_ver(nullptr, kPort, 0, kBaud, reinterpret_cast<char*>(version), &result), -1);
  canceller.join();
  // Without the cancel the resends would run out with -1.
  EXPECT_EQ(result, -3);
}

}  // namespace
}  // namespace q417::testing
