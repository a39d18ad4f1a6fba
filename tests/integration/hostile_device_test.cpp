// A device that babbles, lies about its listings, or is left mid-transfer by a PC that gave
// up, over a pseudo-terminal: every call ends, with a clear result, and the next one works.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "device_fixture.h"
#include "q417tov32.h"

namespace q417::testing {
namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;
constexpr int kPort = 1, kBaud = 4;
// A frame without payload: length 4, and 0xFB as the complement of the sum 4. Tests count it in
// the device's log to see how often an end request was really sent.
const Bytes kEndRequest = {0x00, 0x00, 0x04, 0x00, 0xFB};

double SecondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

int Count(const Bytes& haystack, const Bytes& needle) {
  int n = 0;
  for (auto it = haystack.begin();
       (it = std::search(it, haystack.end(), needle.begin(), needle.end())) != haystack.end(); ++it)
    ++n;
  return n;
}

// Adds a negotiated link and an empty scratch folder to the fixture. Downloads go into that
// folder, so anything a failed one leaves behind can be counted.
class HostileDevice : public DeviceFixture {
 protected:
  void SetUp() override {
    DeviceFixture::SetUp();
    dir = ScratchFolder("hostile");
    ASSERT_FALSE(dir.empty());
    int32_t result = 0;
    ASSERT_EQ(u_nego(nullptr, kPort, 5, kBaud, &result), 0);
  }
  void DeviceFile(const std::string& path, size_t size) {
    device->WithDevice(
        [&](vsim::Device& d) { d.State().disk.AddFile(path, std::vector<uint8_t>(size, 0x5A), 0x5A92, 0x6000); });
  }
  // Counts every entry except the two dot entries, so a partial file is found whatever its name.
  int FilesInDir() const {
    int n = 0;
    DIR* d = opendir(dir.c_str());
    while (dirent* e = readdir(d)) n += std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..");
    closedir(d);
    return n;
  }
  // The link still serves an ordinary call: the busy word and the port are free.
  void ExpectLinkWorks() {
    // Faults stay set until replaced, so without this the version request would meet the one under
    // test.
    device->SetFaults({});
    int32_t result = 99;
    char version[8];
    EXPECT_EQ(u_ver(nullptr, kPort, 5, kBaud, version, &result), 0);
    EXPECT_EQ(result, 0);
  }
  std::string dir;
};

// ViewMode 0 sets no time limit and 60 sets one far beyond the 3 seconds allowed here. Ending in
// time with -1, rather than the time limit's -5, therefore shows that the library itself gave up
// on the babble.
TEST_F(HostileDevice, BabbleAfterTheAckOrTheStartNakFailsWithCanInsteadOfRunningForEver) {
  DeviceFile("\\F.BIN", 1000);
  struct Case {
    const char* what;
    vsim::Faults::Babble point;
  } cases[] = {{"after the ACK of a request", vsim::Faults::Babble::kAfterRequestAck},
               {"after the start NAK of a download", vsim::Faults::Babble::kAtDownloadStart}};
  for (const auto& c : cases) {
    for (int32_t viewMode : {0, 60}) {
      SCOPED_TRACE(std::string(c.what) + ", ViewMode " + std::to_string(viewMode));
      device->UpdateFaults([&](vsim::Faults& f) { f.babble = c.point; });
      // Empties the log, so that the last byte looked at below belongs to this download.
      TakeReceived();
      int32_t result = 0;
      const auto start = Clock::now();
      EXPECT_EQ(u_download(nullptr, kPort, viewMode, kBaud, "\\F.BIN", (dir + "/f").c_str(), &result), -1);
      EXPECT_EQ(result, -1);
      EXPECT_LT(SecondsSince(start), 3.0);
      const Bytes sent = TakeReceived();
      ASSERT_FALSE(sent.empty());
      EXPECT_EQ(sent.back(), 0x18) << "CAN tells the device to stop";
      EXPECT_EQ(FilesInDir(), 0);
      ExpectLinkWorks();
    }
  }
}

// With ViewMode 0 no time limit can end the call, and -3 tells the cancel apart from the library
// giving up on the babble, which gives -1.
TEST_F(HostileDevice, CancelWhileTheDeviceBabblesEndsWithMinusThree) {
  DeviceFile("\\F.BIN", 1000);
  for (auto point : {vsim::Faults::Babble::kAfterRequestAck, vsim::Faults::Babble::kAtDownloadStart}) {
    device->UpdateFaults([&](vsim::Faults& f) { f.babble = point; });
    std::atomic<bool> started{false};
    // The thread may run before the download has begun, when there is nothing to cancel yet, so it
    // repeats the request every millisecond until q417_cancel returns 0.
    std::thread canceller([&] {
      while (!started) std::this_thread::yield();
      while (q417_cancel() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    int32_t result = 0;
    started = true;
    const auto start = Clock::now();
    EXPECT_EQ(u_download(nullptr, kPort, 0, kBaud, "\\F.BIN", (dir + "/f").c_str(), &result), -1);
    canceller.join();
    EXPECT_EQ(result, -3);
    EXPECT_LT(SecondsSince(start), 2.5);
    EXPECT_EQ(FilesInDir(), 0);
    ExpectLinkWorks();
  }
}

TEST_F(HostileDevice, ListingCountsOnlyTheEntriesItHoldsAndAnEndlessOneStops) {
  for (int i = 0; i < 3; ++i) DeviceFile("\\E" + std::to_string(i) + ".TXT", 10);
  // Room for 64 entries, and a guard behind it.
  constexpr int32_t kRoom = 64 * Q417_DIR_ENTRY_SIZE;
  // The spare entry keeps its 0xEE fill unless the library writes beyond kRoom.
  std::vector<uint8_t> entries(kRoom + Q417_DIR_ENTRY_SIZE, 0xEE);
  int32_t freeBytes = 0, result = 0;

  // The device claims 65535 entries but holds three, and the return value must follow the entries
  // that really arrive.
  device->UpdateFaults([](vsim::Faults& f) { f.claimedEntries = 65535; });
  EXPECT_EQ(u_dir(nullptr, kPort, 5, kBaud, "*.*", entries.data(), kRoom, &freeBytes, &result), 3);
  EXPECT_EQ(result, 0);

  // UpdateFaults changes the faults already set, so the false claim has to be taken back before
  // the endless listing starts.
  device->UpdateFaults([](vsim::Faults& f) {
    f.claimedEntries.reset();
    f.endlessListing = true;
    f.pageSize = 23;
  });
  const auto start = Clock::now();
  EXPECT_EQ(u_dir(nullptr, kPort, 0, kBaud, "*.*", entries.data(), kRoom, &freeBytes, &result), -1);
  EXPECT_EQ(result, -1);
  EXPECT_LT(SecondsSince(start), 20.0);
  EXPECT_EQ(TakeReceived().back(), 0x18);
  EXPECT_EQ(entries[kRoom - 1], 0) << "the buffer was filled";
  EXPECT_EQ(entries[kRoom], 0xEE) << "and nothing written past it";
  ExpectLinkWorks();
}

TEST_F(HostileDevice, EndRightAfterAClientWasKilledMidTransferWorksAtOnce) {
  DeviceFile("\\BIG.BIN", 5000);
  // The device stops answering after block 2, so the client is surely mid-transfer.
  device->UpdateFaults([](vsim::Faults& f) { f.silentAfterBlock = 2; });
  int32_t result = 0;
  // Gives up the port this process got in SetUp. While we own it, a client in another process is
  // refused.
  ASSERT_EQ(u_end(nullptr, kPort, 5, kBaud, &result), 0);
  // ViewMode 0 keeps the client waiting on the silent device, so it is still in its transfer when
  // it is killed.
  Client client = StartClient("get", 0, 1, {"\\BIG.BIN", dir + "/big"});
  ASSERT_EQ(client.ReadLine(), "0");
  // Waits up to 2 seconds, 200 steps of 10 ms, for the transfer to reach the point where the
  // device falls silent. The assertion after it stops the test if that was not reached.
  for (int i = 0; i < 200 && device->Counters().transfer.blocksSent < 3; ++i) usleep(10 * 1000);
  ASSERT_EQ(device->Counters().transfer.blocksSent, 3u);
  client.Kill();
  client.Wait();
  device->SetFaults({});
  TakeReceived();
  const auto start = Clock::now();
  EXPECT_EQ(u_end(nullptr, kPort, 5, kBaud, &result), 0) << result;
  EXPECT_LT(SecondsSince(start), 1.0);
  // A count of one means the end request was accepted the first time, without a resend.
  EXPECT_EQ(Count(TakeReceived(), kEndRequest), 1);
  EXPECT_EQ(u_nego(nullptr, kPort, 5, kBaud, &result), 0) << result;
}

// The device at 19 200 bit/s, so that a time limit falls in the middle of a block.
class PacedDevice : public HostileDevice {
 protected:
  void SetUp() override {
    // Must come before the base SetUp, which builds the device from these options.
    options.paceBaud = 19200;
    HostileDevice::SetUp();
  }
};

// The file's 40000 bytes are 320000 bits, more than 16 seconds at this pace, so the limit of 1
// second always strikes during the transfer and gives -5. The second run shows that the first left
// nothing behind that disturbs a new negotiation or download.
TEST_F(PacedDevice, EndAfterATimeLimitInTheMiddleOfABlockIsSentOnce) {
  DeviceFile("\\SLOW.BIN", 40000);
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    int32_t result = 0;
    TakeReceived();
    EXPECT_EQ(u_download(nullptr, kPort, 1, kBaud, "\\SLOW.BIN", (dir + "/slow").c_str(), &result), -1);
    EXPECT_EQ(result, -5);
    // At once, as a script would: the rest of the block is still on its way.
    const auto start = Clock::now();
    EXPECT_EQ(u_end(nullptr, kPort, 5, kBaud, &result), 0) << result;
    EXPECT_LT(SecondsSince(start), 1.0);
    EXPECT_EQ(Count(TakeReceived(), kEndRequest), 1) << "leftover bytes taken as refusals";
    ASSERT_EQ(u_nego(nullptr, kPort, 5, kBaud, &result), 0);
  }
  // Checked after both runs: a download stopped by its time limit leaves no partial file.
  EXPECT_EQ(FilesInDir(), 0);
}

}  // namespace
}  // namespace q417::testing
