// The file and directory exports over a pseudo-terminal against the emulated flash disk.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "device_fixture.h"
#include "common/dir_entry.h"
#include "link/packet.h"
#include "q417tov32.h"

namespace q417::testing {
namespace {

using Bytes = std::vector<uint8_t>;
constexpr int kPort = 1, kBaud = 4, kView = 9;

// Every test starts on a negotiated link with the device's log already drained, so the first
// Request call returns just the bytes of the test's own export call.
class FileCommands : public DeviceFixture {
 protected:
  void SetUp() override {
    DeviceFixture::SetUp();
    int32_t result = 0;
    ASSERT_EQ(u_nego(nullptr, kPort, kView, kBaud, &result), 0);
    TakeReceived();
  }
  // File number i holds i bytes, so F0.TXT is empty and each size is different. The root is
  // neither created nor given a second backslash: "\\" yields \F0.TXT, while "\\FIVE" yields
  // \FIVE\F0.TXT.
  void AddFiles(const std::string& dir, int count) {
    device->WithDevice([&](vsim::Device& d) {
      if (dir != "\\") d.State().disk.MakeDirectory(dir);
      for (int i = 0; i < count; ++i)
        d.State().disk.AddFile(dir + (dir == "\\" ? "" : "\\") + "F" + std::to_string(i) + ".TXT", Bytes(i, 'x'),
                               0x5A21, 0x6000);
    });
  }
  // The request the device received, without the library's final ACK.
  Bytes Request() {
    Bytes r = TakeReceived();
    if (!r.empty() && r.back() == 0x06) r.pop_back();
    return r;
  }
  // The expected bytes come from the library's own framing function. The tests that spell frames
  // out by hand, such as the continuation request below, check the layout independently of it.
  static Bytes Frame(uint8_t op, uint8_t sub, const Bytes& payload) {
    return FramePacket(op, sub, payload.data(), payload.size());
  }
};

TEST_F(FileCommands, RequestsGoOutByteForByte) {
  int32_t r = 0;
  u_mkdir(nullptr, kPort, kView, kBaud, "\\D", &r);
  EXPECT_EQ(Request(), Frame(10, 0, {'\\', 'D'}));
  u_chdir(nullptr, kPort, kView, kBaud, "\\D", &r);
  EXPECT_EQ(Request(), Frame(12, 0, {'\\', 'D'}));
  u_chdir(nullptr, kPort, kView, kBaud, "\\", &r);
  // Leaves \D again, because the device refuses to remove its current directory. The Request call
  // after it only drains the log, so that the next comparison sees the rmdir request alone.
  Request();
  u_rmdir(nullptr, kPort, kView, kBaud, "\\D", &r);
  EXPECT_EQ(Request(), Frame(11, 0, {'\\', 'D'}));
  u_del(nullptr, kPort, kView, kBaud, "\\A.TXT", &r);
  EXPECT_EQ(Request(), Frame(2, 0, {'\\', 'A', '.', 'T', 'X', 'T'}));
  u_copy(nullptr, kPort, kView, kBaud, "A", "BC", &r);
  // Both lengths come first, as little-endian words that include the closing NUL: "A" gives 2 and
  // "BC" gives 3. The two names follow, each with its NUL.
  EXPECT_EQ(Request(), Frame(1, 0, {2, 0, 3, 0, 'A', 0, 'B', 'C', 0}));
  u_ren(nullptr, kPort, kView, kBaud, "A", "BC", &r);
  EXPECT_EQ(Request(), Frame(5, 0, {2, 0, 3, 0, 'A', 0, 'B', 'C', 0}));
  int32_t kind = 0, counts[2] = {};
  char name[Q417_PROBLEM_NAME_SIZE];
  u_chkdsk(nullptr, kPort, kView, kBaud, 0x105, &kind, name, counts, &r);
  // Only the low byte of the argument travels: 0x105 arrives as 5 in the second byte of the frame,
  // and there is no payload.
  EXPECT_EQ(Request(), Frame(18, 5, {}));
  u_format(nullptr, kPort, kView, kBaud, 0x10010, 2, 3, 4, 7, &r);
  // The first argument is cut to 16 bits, so 0x10010 goes out as 0x10, 0. The words 2, 3 and 4
  // follow, and the last argument, 7, does not appear in the payload.
  EXPECT_EQ(Request(), Frame(4, 1, {0x10, 0, 2, 0, 3, 0, 4, 0}));
  u_stdform(nullptr, kPort, kView, kBaud, 3, &r);
  // Shares operation 4 with u_format. The argument 3 becomes the second byte of the frame, and the
  // four payload words are all zero.
  EXPECT_EQ(Request(), Frame(4, 3, {0, 0, 0, 0, 0, 0, 0, 0}));
}

// The longest names accepted are 126 characters for del, 63 for mkdir and 62 for either name of
// copy or ren. A length field counts the payload plus 4 header bytes, so del 126 gives 130. For
// copy 62 the payload is two length words, "A" with its NUL and 62 characters with theirs: 4 + 2 +
// 63, plus 4, makes 73. An empty or missing name gives 3 for single-name calls but -16 for copy
// and ren, and there it wins over a name that is too long.
TEST_F(FileCommands, NameLimitsAreCheckedBeforeTheDeviceIsContacted) {
  const std::string p126(126, 'P'), p127(127, 'P'), p63(63, 'M'), p64(64, 'M'), n62(62, 'N'), n63(63, 'N');
  struct Case {
    const char* what;
    std::function<int32_t(int32_t*)> call;
    int32_t result;  // when refused
    int sentLength;  // length field when sent, 0 when nothing may be sent
  } cases[] = {
      {"del 127", [&](int32_t* r) { return u_del(nullptr, kPort, kView, kBaud, p127.c_str(), r); }, 3, 0},
      {"del 126", [&](int32_t* r) { return u_del(nullptr, kPort, kView, kBaud, p126.c_str(), r); }, 0, 130},
      {"del empty", [&](int32_t* r) { return u_del(nullptr, kPort, kView, kBaud, "", r); }, 3, 0},
      {"dir NULL", [&](int32_t* r) { return u_dir(nullptr, kPort, kView, kBaud, nullptr, nullptr, 0, nullptr, r); }, 3,
       0},
      {"mkdir 64", [&](int32_t* r) { return u_mkdir(nullptr, kPort, kView, kBaud, p64.c_str(), r); }, 3, 0},
      {"mkdir 63", [&](int32_t* r) { return u_mkdir(nullptr, kPort, kView, kBaud, p63.c_str(), r); }, 0, 67},
      {"copy empty", [&](int32_t* r) { return u_copy(nullptr, kPort, kView, kBaud, "A", "", r); }, -16, 0},
      {"copy empty and long", [&](int32_t* r) { return u_copy(nullptr, kPort, kView, kBaud, n63.c_str(), "", r); }, -16,
       0},
      {"copy 63", [&](int32_t* r) { return u_copy(nullptr, kPort, kView, kBaud, "A", n63.c_str(), r); }, 3, 0},
      {"copy 62", [&](int32_t* r) { return u_copy(nullptr, kPort, kView, kBaud, "A", n62.c_str(), r); }, 0, 2 + 63 + 8},
      {"ren NULL", [&](int32_t* r) { return u_ren(nullptr, kPort, kView, kBaud, nullptr, "B", r); }, -16, 0},
      {"ren 63", [&](int32_t* r) { return u_ren(nullptr, kPort, kView, kBaud, n63.c_str(), "B", r); }, 3, 0},
  };
  for (const auto& c : cases) {
    // A value no case expects, so a refusal that forgets to store its result is noticed.
    int32_t r = 12345;
    const int32_t value = c.call(&r);
    const Bytes sent = Request();
    if (c.sentLength == 0) {
      EXPECT_EQ(value, -1) << c.what;
      EXPECT_EQ(r, c.result) << c.what;
      EXPECT_TRUE(sent.empty()) << c.what;
    } else {
      // For a request that was sent, neither the return value nor the result is checked: the named
      // files do not exist on the device, and its answer is not the point here.
      ASSERT_GE(sent.size(), 4u) << c.what;
      EXPECT_EQ(ReadU16(sent.data() + 2), c.sentLength) << c.what;
      if (std::string(c.what) == "copy 62") {
        // Offset 6 is past the 4 header bytes and the first length word. It holds the second
        // name's length, 62 characters and the NUL.
        EXPECT_EQ(ReadU16(sent.data() + 6), 63) << c.what;
      }
    }
  }
}

// An entry takes 22 bytes, so a room of 44 stores two of the twelve entries while the return value
// still says 12. The number of continuation requests depends on the listing and not on the room:
// even with no buffer the library fetches every page.
TEST_F(FileCommands, PagedListingsCountEveryEntryAndStoreWhatFits) {
  AddFiles("\\TWELVE", 12);
  AddFiles("\\FIVE", 5);
  // Length 4 means a frame without payload. The last byte is the complement of the sum of the
  // others: 3 + 2 + 4 = 9, and 0xFF - 9 = 0xF6.
  const Bytes continuation = {0x03, 0x02, 0x04, 0x00, 0xF6};
  auto continuations = [&] {
    const Bytes r = TakeReceived();
    int n = 0;
    for (size_t i = 0; i + continuation.size() <= r.size(); ++i)
      n += std::equal(continuation.begin(), continuation.end(), r.begin() + i);
    return n;
  };
  struct Case {
    const char* path;
    int room, expected, stored, continuations;
  } cases[] = {{"\\TWELVE\\*.*", 12 * 22, 12, 12, 2},
               {"\\FIVE\\*.*", 5 * 22, 5, 5, 1},
               {"\\TWELVE\\*.*", 44, 12, 2, 2},
               {"\\TWELVE\\*.*", 0, 12, 0, 2}};
  for (const auto& c : cases) {
    // One entry more than the library is told about. The counting loop below also looks into this
    // spare entry, so an entry written past the room makes the stored count too high.
    Bytes buffer(c.room + 22, 0xEE);
    int32_t freeBytes = -7, r = 0;
    const int32_t n =
        u_dir(nullptr, kPort, kView, kBaud, c.path, c.room ? buffer.data() : nullptr, c.room, &freeBytes, &r);
    EXPECT_EQ(r, 0) << c.path;
    EXPECT_EQ(n, c.expected) << c.path << " " << c.room;
    EXPECT_EQ(continuations(), c.continuations) << c.path;
    EXPECT_GT(freeBytes, 0);
    int stored = 0;
    while (stored * 22 < c.room + 22 && buffer[stored * 22 + 8] == 0x20) ++stored;
    EXPECT_EQ(stored, c.stored) << c.path << " " << c.room;
  }
}

// Damaged entries are numbered from zero here. Entry 5, at byte 110, must have been stored, while
// entry 6, at byte 132, must still hold the 0xEE fill. The free byte count keeps its starting -7,
// so a caller must not read it after a failure.
TEST_F(FileCommands, DamagedEntryGivesTwoKeepsWhatCameBeforeAndLeavesFreeBytes) {
  AddFiles("\\DIR", 8);
  device->UpdateFaults([](vsim::Faults& f) { f.damagedEntry = vsim::DamagedEntry{6, vsim::EntryField::kDate}; });
  Bytes buffer(8 * 22, 0xEE);
  int32_t freeBytes = -7, r = 0;
  EXPECT_EQ(u_dir(nullptr, kPort, kView, kBaud, "\\DIR\\*.*", buffer.data(), 8 * 22, &freeBytes, &r), -1);
  EXPECT_EQ(r, 2);
  EXPECT_EQ(freeBytes, -7);
  EXPECT_NE(buffer[5 * 22 + 8], 0xEE);
  EXPECT_EQ(buffer[6 * 22], 0xEE);
}

// One check is spread over several calls, which must follow one another: 1 means a finding is in
// kind and name, 0 means the check is over and counts is filled. Until that last call counts stays
// untouched, which the -1 shows.
TEST_F(FileCommands, CheckDiskReportsEachFindingThenTheSummary) {
  device->UpdateFaults([](vsim::Faults& f) {
    f.checkDisk.findings = {{1, "\\A.TXT"}, {3, "\\SUB\\B.DAT"}};
    f.checkDisk.destroyedClusters = 4;
    f.checkDisk.floatingClusters = 9;
  });
  int32_t kind = -1, counts[2] = {-1, -1}, r = 0;
  char name[Q417_PROBLEM_NAME_SIZE];
  EXPECT_EQ(u_chkdsk(nullptr, kPort, kView, kBaud, 0, &kind, name, counts, &r), 1);
  EXPECT_EQ(kind, 1);
  EXPECT_STREQ(name, "\\A.TXT");
  EXPECT_EQ(u_chkdsk(nullptr, kPort, kView, kBaud, 0, &kind, name, counts, &r), 1);
  EXPECT_EQ(kind, 3);
  EXPECT_STREQ(name, "\\SUB\\B.DAT");
  EXPECT_EQ(counts[0], -1);
  EXPECT_EQ(u_chkdsk(nullptr, kPort, kView, kBaud, 0, &kind, name, counts, &r), 0);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(counts[0], 4);
  EXPECT_EQ(counts[1], 9);
}

// The steps build on each other. The copy is renamed within \WORK and \WORK becomes the current
// directory, so the relative pattern *.TXT must find exactly one file, NEW.TXT.
TEST_F(FileCommands, DiskOperationsChangeTheDeviceAndRefusalsGiveItsStatus) {
  AddFiles("\\", 1);  // \F0.TXT
  int32_t r = 0;
  EXPECT_EQ(u_mkdir(nullptr, kPort, kView, kBaud, "\\WORK", &r), 0);
  EXPECT_EQ(u_copy(nullptr, kPort, kView, kBaud, "\\F0.TXT", "\\WORK\\COPY.TXT", &r), 0);
  EXPECT_EQ(u_ren(nullptr, kPort, kView, kBaud, "\\WORK\\COPY.TXT", "\\WORK\\NEW.TXT", &r), 0);
  EXPECT_EQ(u_chdir(nullptr, kPort, kView, kBaud, "\\WORK", &r), 0);
  Bytes entries(10 * 22);
  int32_t freeBytes = 0;
  const int32_t n = u_dir(nullptr, kPort, kView, kBaud, "*.TXT", entries.data(), 10 * 22, &freeBytes, &r);
  ASSERT_EQ(n, 1);
  // The name starts at byte 9 of an entry and ends with a NUL.
  EXPECT_STREQ(reinterpret_cast<const char*>(entries.data() + 9), "NEW.TXT");
  EXPECT_EQ(u_rmdir(nullptr, kPort, kView, kBaud, "\\WORK", &r), -1);
  EXPECT_EQ(r, 16) << "the current directory";
  EXPECT_EQ(u_del(nullptr, kPort, kView, kBaud, "\\NOPE.TXT", &r), -1);
  EXPECT_EQ(r, 2);
  EXPECT_EQ(u_stdform(nullptr, kPort, kView, kBaud, 1, &r), 0);
  // An empty listing is a success with count 0, not a failure with -1.
  EXPECT_EQ(u_dir(nullptr, kPort, kView, kBaud, "\\*.*", entries.data(), 10 * 22, &freeBytes, &r), 0);
}

}  // namespace
}  // namespace q417::testing
