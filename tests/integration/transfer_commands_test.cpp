// File transfers and device information over a pseudo-terminal against the emulated device.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>

#include "device_fixture.h"
#include "common/dos_time.h"
#include "q417tov32.h"

namespace q417::testing {
namespace {

using Bytes = std::vector<uint8_t>;
// Checks file transfers, clock, power and system file calls by comparing three views: what a call
// returns, what lands in a scratch folder, and what the emulated device holds or has received. The
// fixture negotiates the link in SetUp, so each test starts with an open port and an empty folder.
// Tests place files directly on the device's disk or in the folder, set faults on the device where
// needed, make the call and then inspect the other side. Calls return 0 or -1, and the result
// argument says why: a positive status, or a negative number for a failure such as a local file or
// the time limit.
constexpr int kPort = 1, kBaud = 4, kView = 30;

// The local time a DOS date and time stand for, worked out here independently of the library.
time_t LocalSeconds(uint16_t date, uint16_t time) {
  std::tm tm{};
  tm.tm_year = 80 + (date >> 9);
  tm.tm_mon = ((date >> 5) & 15) - 1;
  tm.tm_mday = date & 31;
  tm.tm_hour = time >> 11;
  tm.tm_min = (time >> 5) & 63;
  tm.tm_sec = (time & 31) * 2;
  // Lets mktime decide whether daylight saving time applies on that day; a fixed 0 could be an
  // hour off.
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

// The values repeat only after 256 bytes, and two neighbouring blocks of 128 differ in every byte,
// since 128 * 13 is 128 modulo 256. A block written twice or in the wrong place therefore shows
// up. Different seeds keep the contents of different tests apart.
Bytes Pattern(size_t n, uint8_t seed = 1) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 13 + seed);
  return b;
}

class Transfers : public DeviceFixture {
 protected:
  void SetUp() override {
    DeviceFixture::SetUp();
    dir = ScratchFolder("xfer");
    ASSERT_FALSE(dir.empty());
    int32_t result = 0;
    ASSERT_EQ(u_nego(nullptr, kPort, kView, kBaud, &result), 0);
  }
  void DeviceFile(const std::string& path, const Bytes& contents, uint8_t attributes = 0x20) {
    device->WithDevice([&](vsim::Device& d) { d.State().disk.AddFile(path, contents, kDate, kTime, attributes); });
  }
  // The contents are copied while WithDevice runs, so the test can look at them afterwards without
  // touching the device's state. No value means there is no such file, which is different from an
  // empty one.
  std::optional<Bytes> DeviceContents(const std::string& path) {
    std::optional<Bytes> contents;
    device->WithDevice([&](vsim::Device& d) { contents = d.State().disk.Contents(path); });
    return contents;
  }
  std::optional<DirEntry> DeviceStat(const std::string& path) {
    std::optional<DirEntry> e;
    device->WithDevice([&](vsim::Device& d) { e = d.State().disk.Stat(path); });
    return e;
  }
  static Bytes Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
  static void Write(const std::string& path, const Bytes& b) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), b.size());
  }
  // Counts every entry but "." and "..", hidden ones too, so a leftover temporary file is found
  // whatever its name.
  int FilesInDir() const {
    int n = 0;
    DIR* d = opendir(dir.c_str());
    while (dirent* e = readdir(d)) n += std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..");
    closedir(d);
    return n;
  }

  // The seconds field is 21, meaning 42 s. An even number is needed because DOS times cannot hold
  // odd seconds, and the tests compare times exactly.
  static constexpr uint16_t kDate = (2021 - 1980) * 512 + 6 * 32 + 15, kTime = 9 * 2048 + 30 * 32 + 21;
  std::string dir;
};

TEST_F(Transfers, DownloadsKeepExactLengthDateTimeAndReadOnly) {
  // Size 0 has no data at all, 300 ends in a block of 44 bytes whose padding must not reach the
  // file, and 40000 takes 313 blocks of 128.
  for (size_t size : {size_t(0), size_t(300), size_t(40000)}) {
    const std::string name = "\\D" + std::to_string(size) + ".BIN";
    DeviceFile(name, Pattern(size), 0x21);
    const std::string local = dir + "/d" + std::to_string(size);
    int32_t r = 99;
    EXPECT_EQ(u_download(nullptr, kPort, kView, kBaud, name.c_str(), local.c_str(), &r), 0) << size;
    EXPECT_EQ(r, 0);
    EXPECT_EQ(Read(local), Pattern(size)) << size;
    struct stat st {};
    // Also proves that the empty file was created, since Read gives the same empty result for a
    // missing one.
    ASSERT_EQ(stat(local.c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, LocalSeconds(kDate, kTime)) << size;
    EXPECT_EQ(st.st_mode & 0222, 0u) << "read-only on the device, read-only here";
  }
}

TEST_F(Transfers, LostAckRepeatedBlockIsWrittenOnce) {
  DeviceFile("\\LOST.BIN", Pattern(2000));
  // The 2000 bytes take 16 blocks, so block 7 lies in the middle, and writing its repeat would
  // make the file longer.
  device->UpdateFaults([](vsim::Faults& f) { f.lostAckBlock = 7; });
  const std::string local = dir + "/lost";
  int32_t r = 0;
  EXPECT_EQ(u_download(nullptr, kPort, kView, kBaud, "\\LOST.BIN", local.c_str(), &r), 0);
  EXPECT_EQ(Read(local), Pattern(2000));
}

TEST_F(Transfers, FailedDownloadsLeaveAnExistingFileAndNoPartialOne) {
  DeviceFile("\\BIG.BIN", Pattern(5000));
  const std::string local = dir + "/keep.txt";
  Write(local, {'o', 'l', 'd'});
  struct Case {
    const char* what;
    const char* path;
    std::function<void(vsim::Faults&)> fault;
    int32_t result;
  } cases[] = {
      {"refused", "\\NONE.BIN", [](vsim::Faults&) {}, 2},
      {"negative size", "\\BIG.BIN", [](vsim::Faults& f) { f.announcedSize = -1; }, -1},
      {"early EOT", "\\BIG.BIN", [](vsim::Faults& f) { f.earlyEotAfterBlock = 3; }, -1},
      {"CAN mid-transfer", "\\BIG.BIN", [](vsim::Faults& f) { f.canAtBlock = 5; }, -1},
  };
  for (const auto& c : cases) {
    // Each case starts from a fresh set of faults, so nothing carries over from the one before.
    vsim::Faults f;
    c.fault(f);
    device->SetFaults(f);
    int32_t r = 0;
    EXPECT_EQ(u_download(nullptr, kPort, kView, kBaud, c.path, local.c_str(), &r), -1) << c.what;
    EXPECT_EQ(r, c.result) << c.what;
    EXPECT_EQ(Read(local), (Bytes{'o', 'l', 'd'})) << c.what;
    // The one file is keep.txt itself.
    EXPECT_EQ(FilesInDir(), 1) << c.what << ": a temporary file was left";
  }
}

TEST_F(Transfers, DownloadIntoAMissingFolderIsRefusedBeforeTheDeviceIsContacted) {
  DeviceFile("\\A.BIN", Pattern(10));
  // Discards what the negotiation in SetUp sent, so that the empty check at the end covers just
  // the two refused calls.
  TakeReceived();
  int32_t r = 0;
  EXPECT_EQ(u_download(nullptr, kPort, kView, kBaud, "\\A.BIN", (dir + "/no/such/a.bin").c_str(), &r), -1);
  EXPECT_EQ(r, -16);
  EXPECT_EQ(u_download(nullptr, kPort, kView, kBaud, "", (dir + "/a.bin").c_str(), &r), -1);
  EXPECT_EQ(r, 3);
  EXPECT_TRUE(TakeReceived().empty());
}

// The device at 9600 bit/s: 20 000 bytes need about 21 s.
class SlowTransfers : public Transfers {
 protected:
  void SetUp() override {
    // Set before the base SetUp brings the device up. At 960 bytes a second the 20000 bytes take
    // 20.8 s, far beyond the limit of 2 s.
    options.paceBaud = 9600;
    Transfers::SetUp();
  }
};

TEST_F(SlowTransfers, TimeLimitOnALongDownloadGivesMinusFiveAndNoPartialFile) {
  DeviceFile("\\SLOW.BIN", Pattern(20000));
  int32_t r = 0;
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(u_download(nullptr, kPort, 2, kBaud, "\\SLOW.BIN", (dir + "/slow").c_str(), &r), -1);
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_EQ(r, -5);
  // The lower bound matters too: a call that failed early for another reason would return well
  // before 1.4 s.
  EXPECT_NEAR(took, 2.0, 0.6);
  EXPECT_EQ(FilesInDir(), 0);
}

TEST_F(Transfers, UploadsArriveWithSizeDateTimeAndTheReadOnlyBitCleared) {
  for (size_t size : {size_t(0), size_t(256), size_t(300), size_t(40000)}) {
    const std::string local = dir + "/u" + std::to_string(size);
    Write(local, Pattern(size, 7));
    // The times are set after the write, which would otherwise replace them, and the write comes
    // before chmod, after which an ordinary user could no longer open the file for writing.
    const timespec times[2] = {{LocalSeconds(kDate, kTime), 0}, {LocalSeconds(kDate, kTime), 0}};
    utimensat(AT_FDCWD, local.c_str(), times, 0);
    chmod(local.c_str(), 0444);
    const std::string name = "\\U" + std::to_string(size) + ".BIN";
    int32_t r = 99;
    EXPECT_EQ(u_upload(nullptr, kPort, kView, kBaud, local.c_str(), name.c_str(), &r), 0) << size;
    EXPECT_EQ(r, 0);
    EXPECT_EQ(DeviceContents(name), Pattern(size, 7)) << size;
    const auto e = DeviceStat(name);
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->date, kDate);
    EXPECT_EQ(e->time, kTime);
    // The local file is read-only by now, so this shows that its mode is not carried over to the
    // device.
    EXPECT_EQ(e->attributes & 0x01, 0) << size;
  }
}

TEST_F(Transfers, UploadFaults) {
  const std::string local = dir + "/f";
  Write(local, Pattern(1000));
  int32_t r = 0;
  device->UpdateFaults([](vsim::Faults& f) { f.nakBlock = 3; });
  EXPECT_EQ(u_upload(nullptr, kPort, kView, kBaud, local.c_str(), "\\NAK.BIN", &r), 0);
  EXPECT_EQ(DeviceContents("\\NAK.BIN"), Pattern(1000));
  // UpdateFaults changes fields of the current set, so without this reset the NAK would still be
  // in force for the next upload.
  device->SetFaults({});
  device->UpdateFaults([](vsim::Faults& f) { f.canAtBlock = 2; });
  EXPECT_EQ(u_upload(nullptr, kPort, kView, kBaud, local.c_str(), "\\CAN.BIN", &r), -1);
  EXPECT_EQ(r, -1);
  // The cancelled upload must not leave a partial file on the device either.
  EXPECT_FALSE(DeviceContents("\\CAN.BIN").has_value());
  device->SetFaults({});
  EXPECT_EQ(u_upload(nullptr, kPort, kView, kBaud, (dir + "/missing").c_str(), "\\M.BIN", &r), -1);
  EXPECT_EQ(r, -16);
  const std::string longName(64, 'N');
  EXPECT_EQ(u_upload(nullptr, kPort, kView, kBaud, local.c_str(), longName.c_str(), &r), -1);
  EXPECT_EQ(r, 3);
}

TEST_F(Transfers, DeviceInformationAndTheSystemFile) {
  int32_t r = 0;
  const uint8_t set[6] = {0x98, 0x10, 0x29, 0x07, 0x44, 0x17};
  EXPECT_EQ(u_stime(nullptr, kPort, kView, kBaud, set, &r), 0);
  uint8_t now[6] = {};
  EXPECT_EQ(u_gtime(nullptr, kPort, kView, kBaud, now, &r), 0);
  // The last two bytes are left out, so a clock that runs on between the two calls does no harm.
  EXPECT_EQ(Bytes(now, now + 4), Bytes(set, set + 4));
  const uint8_t bad[6] = {0x9A, 0x13, 0x45, 0x25, 0x61, 0x99};
  EXPECT_EQ(u_stime(nullptr, kPort, kView, kBaud, bad, &r), -1);
  EXPECT_GT(r, 0) << "the device's status for bytes that are not a time";

  // A marker value: the check below shows that the call really wrote to it.
  int32_t power = 0x5A5A;
  EXPECT_EQ(u_gpower(nullptr, kPort, kView, kBaud, &power, &r), 0);
  EXPECT_NE(power, 0x5A5A);

  const Bytes sys = Pattern(512, 3);
  EXPECT_EQ(u_ssysfile(nullptr, kPort, kView, kBaud, sys.data(), &r), 0);
  Bytes back(512);
  EXPECT_EQ(u_gsysfile(nullptr, kPort, kView, kBaud, back.data(), &r), 0);
  EXPECT_EQ(back, sys);

  // Failures leave every output as it was.
  device->UpdateFaults([](vsim::Faults& f) { f.statusFor = {{13, 5}, {15, 5}, {16, 5}}; });
  uint8_t untouched[6] = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(u_gtime(nullptr, kPort, kView, kBaud, untouched, &r), -1);
  EXPECT_EQ(untouched[0], 1);
  power = 77;
  EXPECT_EQ(u_gpower(nullptr, kPort, kView, kBaud, &power, &r), -1);
  EXPECT_EQ(power, 77);
  // Filled with one known value, so that even a partly received system file would be noticed.
  Bytes keep(512, 0xEE);
  EXPECT_EQ(u_gsysfile(nullptr, kPort, kView, kBaud, keep.data(), &r), -1);
  EXPECT_EQ(keep, Bytes(512, 0xEE));
}

TEST_F(Transfers, StimeSendsItsSixBytesUnchanged) {
  TakeReceived();
  int32_t r = 0;
  const uint8_t raw[6] = {0xFF, 0x00, 0xAB, 0x12, 0x34, 0x56};
  // The return value is ignored on purpose, because the device may refuse these bytes as a time;
  // just what went over the wire counts here.
  u_stime(nullptr, kPort, kView, kBaud, raw, &r);
  const Bytes got = TakeReceived();
  ASSERT_GE(got.size(), 11u);
  // The 10 in the third byte counts the four header bytes and the six bytes of the time. The bytes
  // after these ten are not compared.
  EXPECT_EQ(Bytes(got.begin(), got.begin() + 10), (Bytes{14, 0, 10, 0, 0xFF, 0x00, 0xAB, 0x12, 0x34, 0x56}));
}

TEST_F(Transfers, NoStartRequestFromTheDeviceGivesMinusOneOrTheTimeLimit) {
  const std::string local = dir + "/f";
  Write(local, Pattern(100));
  // The fault stays set for both calls, as the file upload and the system file each wait for the
  // device's start request. Each call therefore runs into its own limit of 2 s and ends with -5.
  device->UpdateFaults([](vsim::Faults& f) { f.noStartNak = true; });
  int32_t r = 0;
  EXPECT_EQ(u_upload(nullptr, kPort, 2, kBaud, local.c_str(), "\\X.BIN", &r), -1);
  EXPECT_EQ(r, -5);
  const Bytes sys(512);
  EXPECT_EQ(u_ssysfile(nullptr, kPort, 2, kBaud, sys.data(), &r), -1);
  EXPECT_EQ(r, -5);
}

}  // namespace
}  // namespace q417::testing
