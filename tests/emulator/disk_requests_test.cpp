// The disk's ops as the PC sends them: payloads in, statuses and pages out, and the knobs
// that shape listings and disk checks.
#include <gtest/gtest.h>

#include <random>

#include "emulator/directory_operations.h"
#include "emulator/disk_operations.h"
#include "emulator/reply.h"
#include "request_driver.h"

namespace vsim::test {
namespace {

using namespace status;

// \A.TXT "abc", \SUB, \表.
void Populate(FlashDisk& disk) {
  // AddFile and MakeDirectory return 0 on success. The root ends up with exactly three entries, a
  // number the listing tests count on.
  ASSERT_EQ(disk.AddFile("\\A.TXT", Data("abc"), kOldDate, kOldTime), 0);
  ASSERT_EQ(disk.MakeDirectory("\\SUB"), 0);
  // In Shift-JIS this character is 0x95 0x5C, and its second byte equals a backslash. A path split
  // byte by byte would break in the middle of it.
  ASSERT_EQ(disk.MakeDirectory("\\" + kHyo), 0);
}

// Each test gets its own populated disk and device, so faults, listings and the current directory
// do not carry over from one test to the next.
class DiskRequests : public testing::Test {
 protected:
  void SetUp() override { Populate(d.Disk()); }
  // count files F01.TXT, F02.TXT ... in dir.
  void AddFiles(const std::string& dir, int count) {
    // The zero keeps names the same length up to 99 files, as in F09.TXT and F10.TXT. Each file
    // contains its own full path, so its size is the length of that path.
    for (int i = 1; i <= count; ++i) {
      const std::string name = dir + "\\F" + (i < 10 ? "0" : "") + std::to_string(i) + ".TXT";
      ASSERT_EQ(d.Disk().AddFile(name, Data(name), kOldDate, kOldTime), 0);
    }
  }
  // Takes a plain function pointer, so the lambda passed in cannot capture. Tests that need a
  // local value, or use the faults again later, build a Faults and hand it to the device
  // themselves.
  void SetFaults(void (*set)(Faults&)) { d.h.device.SetFaults(With(set)); }

  RequestDriver d;
};

// One request with one or two names and the status it must get. An expected kOk also demands that
// the disk has changed.
struct RequestCase {
  const char* name;
  uint8_t op;
  std::vector<std::string> names;  // one for a one-name payload, two for a two-name payload
  uint16_t status;
};

TEST(DiskRequestTable, EachOpCarriesItsNamesAndAnswersWithItsStatus) {
  const RequestCase cases[] = {
      {"del", q417::OP_DEL, {"A.TXT"}, kOk},
      {"del missing", q417::OP_DEL, {"NONE.TXT"}, kFileNotFound},
      {"del directory", q417::OP_DEL, {"SUB"}, kAccessDenied},
      {"mkdir", q417::OP_MKDIR, {"\\" + kHyo + "\\NEW"}, kOk},
      {"mkdir existing", q417::OP_MKDIR, {"SUB"}, kAccessDenied},
      {"mkdir in missing directory", q417::OP_MKDIR, {"NODIR\\NEW"}, kPathNotFound},
      {"rmdir", q417::OP_RMDIR, {"SUB"}, kOk},
      {"rmdir missing", q417::OP_RMDIR, {"NONE"}, kPathNotFound},
      {"rmdir current", q417::OP_RMDIR, {"\\"}, kCurrentDirectory},
      {"chdir", q417::OP_CHDIR, {kHyo}, kOk},
      {"chdir to a file", q417::OP_CHDIR, {"A.TXT"}, kPathNotFound},
      {"chdir other drive", q417::OP_CHDIR, {"C:\\"}, kInvalidDrive},
      {"copy", q417::OP_COPY, {"A.TXT", "SUB\\B.TXT"}, kOk},
      {"copy missing", q417::OP_COPY, {"NONE", "B.TXT"}, kFileNotFound},
      {"copy onto a name that exists", q417::OP_COPY, {"A.TXT", "a.txt"}, kFileExists},
      {"ren", q417::OP_REN, {"A.TXT", "B.TXT"}, kOk},
      {"ren missing", q417::OP_REN, {"NONE", "B.TXT"}, kFileNotFound},
      {"ren onto a name that exists", q417::OP_REN, {"A.TXT", "SUB"}, kFileExists},
  };
  for (const RequestCase& c : cases) {
    SCOPED_TRACE(c.name);
    RequestDriver fresh;
    Populate(fresh.Disk());
    const std::string before = Dump(fresh.Disk());
    const uint16_t s =
        c.names.size() == 1 ? fresh.OneName(c.op, c.names[0]) : fresh.TwoNames(c.op, c.names[0], c.names[1]);
    EXPECT_EQ(s, c.status);
    EXPECT_EQ(Dump(fresh.Disk()) != before, c.status == kOk);
  }
}

TEST_F(DiskRequests, ChangedDirectoryHoldsForLaterRequests) {
  ASSERT_EQ(d.OneName(q417::OP_CHDIR, "SUB"), kOk);
  // From \SUB, "..\A.TXT" reaches the file in the root, and the bare HERE.TXT lands in \SUB.
  ASSERT_EQ(d.TwoNames(q417::OP_COPY, "..\\A.TXT", "HERE.TXT"), kOk);
  // By now \SUB also holds a file, but the status expected is the one for the current directory.
  EXPECT_EQ(d.OneName(q417::OP_RMDIR, "\\SUB"), kCurrentDirectory);
  EXPECT_EQ(d.Disk().Contents("\\SUB\\HERE.TXT"), Data("abc"));
}

TEST_F(DiskRequests, ListingComesInPagesOfFiveAndEndsWithAShortPage) {
  ASSERT_EQ(d.Disk().MakeDirectory("\\TWELVE"), 0);
  ASSERT_EQ(d.Disk().MakeDirectory("\\FIVE"), 0);
  ASSERT_EQ(d.Disk().MakeDirectory("\\NONE"), 0);
  AddFiles("\\TWELVE", 12);
  AddFiles("\\FIVE", 5);
  // A page with fewer than five entries ends the listing: 12 files come as 5, 5 and 2.
  EXPECT_EQ(d.PageSizes("\\TWELVE"), (std::vector<size_t>{5, 5, 2}));
  // A full page does not say whether more will follow, so exactly five files need an empty page to
  // close the listing.
  EXPECT_EQ(d.PageSizes("\\FIVE"), (std::vector<size_t>{5, 0}));
  EXPECT_EQ(d.PageSizes("\\NONE"), (std::vector<size_t>{0}));
  EXPECT_EQ(d.PageSizes("\\NONE\\*.*"), (std::vector<size_t>{0}));
  // A missing directory is refused on the first page, unlike an empty one, which answers with no
  // entries.
  EXPECT_EQ(d.Page(1, Text("\\NOWHERE")).status, kPathNotFound);
  EXPECT_EQ(d.Page(2).status, kNoMoreFiles) << "no listing under way after the short page";
}

TEST_F(DiskRequests, PagesCarryTheEntriesTheFreeSpaceAndAZeroWord) {
  AddFiles("\\SUB", 7);
  // Sub 1 with a pattern starts a listing and sub 2 without a payload continues it. The pattern
  // here is relative to the root.
  const DirectoryPage first = d.Page(1, Text("SUB\\*.TXT"));
  ASSERT_EQ(first.status, kOk);
  EXPECT_EQ(first.unused, 0);
  EXPECT_EQ(first.freeBytes, d.Disk().FreeBytes());
  ASSERT_EQ(first.entries.size(), 5u);
  const DirectoryPage second = d.Page(2);
  ASSERT_EQ(second.entries.size(), 2u);
  std::vector<q417::DirEntry> all = first.entries;
  all.insert(all.end(), second.entries.begin(), second.entries.end());
  for (size_t i = 0; i < all.size(); ++i) {
    const std::string path = "\\SUB\\" + EntryName(all[i]);
    // The joined pages must run from F01 to F07 in order, with nothing lost or repeated where one
    // page meets the next.
    EXPECT_EQ(path, "\\SUB\\F0" + std::to_string(i + 1) + ".TXT");
    const auto stat = d.Disk().Stat(path);
    ASSERT_TRUE(stat);
    // AddFiles wrote each path as the file's contents, so the expected value is the path's length:
    // 12 for \SUB\F01.TXT.
    EXPECT_EQ(all[i].entryValue, path.size());
    EXPECT_EQ(all[i].date, kOldDate);
    EXPECT_EQ(all[i].time, kOldTime);
    EXPECT_EQ(all[i].attributes, stat->attributes);
  }
}

TEST_F(DiskRequests, ListingIsTakenWhenItStartsAndANewOneReplacesIt) {
  AddFiles("\\SUB", 7);
  ASSERT_EQ(d.Page(1, Text("\\SUB")).entries.size(), 5u);
  ASSERT_EQ(d.OneName(q417::OP_DEL, "\\SUB\\F07.TXT"), kOk);
  // F07.TXT was deleted after the first page, yet it is still listed because the entries were
  // gathered when the listing began.
  EXPECT_EQ(Names(d.Page(2).entries), (std::vector<std::string>{"F06.TXT", "F07.TXT"}));
  ASSERT_EQ(d.Page(1, Text("\\SUB")).entries.size(), 5u);
  // The root's three entries make a short page, which finishes the new listing at once.
  ASSERT_EQ(d.Page(1, Text("\\")).entries.size(), 3u);
  // Had the \SUB listing survived the new one, this would return its last two entries.
  EXPECT_EQ(d.Page(2).status, kNoMoreFiles);
}

TEST_F(DiskRequests, PageSizeKnob) {
  AddFiles("\\SUB", 12);
  SetFaults([](Faults& f) { f.pageSize = 3; });
  // Twelve divides evenly by three, so a closing empty page is needed; with seven to a page, the 5
  // left over end the listing themselves.
  EXPECT_EQ(d.PageSizes("\\SUB", 3), (std::vector<size_t>{3, 3, 3, 3, 0}));
  SetFaults([](Faults& f) { f.pageSize = 7; });
  EXPECT_EQ(d.PageSizes("\\SUB", 7), (std::vector<size_t>{7, 5}));
  SetFaults([](Faults& f) { f.pageSize = 1000; });
  // The knob's 1000 is held to kMaxPageSize, and the twelve entries still fit in one short page.
  EXPECT_EQ(d.PageSizes("\\SUB", kMaxPageSize), (std::vector<size_t>{12}));
}

TEST_F(DiskRequests, ClaimedCountAndEndlessListingKnobs) {
  AddFiles("\\SUB", 3);
  SetFaults([](Faults& f) { f.claimedEntries = 65535; });
  const Response claimed = d.Send(q417::OP_DIR, 1, Text("\\SUB"));
  // Eight bytes of header come before the entries, and the count is the 16-bit word at offset 6.
  // The knob changes only that word, so the payload still has room for just three entries.
  ASSERT_EQ(claimed.payload.size(), 8 + 3 * q417::kDirEntrySize) << "the entries are what they are";
  EXPECT_EQ(q417::ReadU16(&claimed.payload[6]), 65535);

  SetFaults([](Faults& f) {
    f.endlessListing = true;
    f.pageSize = 5;
  });
  std::vector<std::string> names;
  DirectoryPage page = d.Page(1, Text("\\SUB"));
  // Three pages of five give 15 names. The step expression also fetches a fourth page, which is
  // not looked at.
  for (int i = 0; i < 3; ++i, page = d.Page(2)) {
    ASSERT_EQ(page.entries.size(), 5u);
    for (const auto& e : page.entries) names.push_back(reinterpret_cast<const char*>(e.name));
  }
  EXPECT_EQ(names[0], "F01.TXT");
  EXPECT_EQ(names[3], "F01.TXT") << "over and over";
  // The three files repeat in turn: index 14 leaves 2 when divided by 3, which is the third file.
  EXPECT_EQ(names[14], "F03.TXT");
}

TEST_F(DiskRequests, LargestPageFitsAResponse) {
  // One file more than the largest page holds, so the first page is completely full and the second
  // carries the single entry left.
  AddFiles("\\SUB", kMaxPageSize + 1);
  SetFaults([](Faults& f) { f.pageSize = kMaxPageSize; });
  EXPECT_EQ(d.PageSizes("\\SUB", kMaxPageSize), (std::vector<size_t>{kMaxPageSize, 1}));
}

TEST_F(DiskRequests, DamagedEntryKnobSpoilsOneFieldOfOneEntry) {
  AddFiles("\\SUB", 8);
  for (EntryField field :
       {EntryField::kTime, EntryField::kDate, EntryField::kEntryValue, EntryField::kAttributes, EntryField::kName}) {
    SCOPED_TRACE(static_cast<int>(field));
    Faults faults;
    faults.damagedEntry = DamagedEntry{6, field};
    d.h.device.SetFaults(faults);
    std::vector<q417::DirEntry> entries = d.Page(1, Text("\\SUB")).entries;
    const std::vector<q417::DirEntry> second = d.Page(2).entries;
    entries.insert(entries.end(), second.begin(), second.end());
    ASSERT_EQ(entries.size(), 8u);
    for (size_t i = 0; i < entries.size(); ++i) {
      uint8_t bytes[q417::kDirEntrySize];
      entries[i].Serialize(bytes);
      EXPECT_EQ(q417::DirEntry::IsDamaged(bytes), i == 6) << i;
    }
  }
  // Beyond the listing's end it does nothing; the disk itself was never touched.
  SetFaults([](Faults& f) { f.damagedEntry = DamagedEntry{8, EntryField::kAttributes}; });
  EXPECT_EQ(d.PageSizes("\\SUB"), (std::vector<size_t>{5, 3}));
  EXPECT_EQ(d.Disk().Stat("\\SUB\\F07.TXT")->attributes, attribute::kArchive);
}

TEST_F(DiskRequests, CheckDiskReportsEachFindingThenTheSummaryThenStartsOver) {
  Faults faults;
  faults.checkDisk.findings = {{0, "\\A.TXT"}, {3, "\\SUB\\" + kHyo + ".DAT"}};
  faults.checkDisk.destroyedClusters = 7;
  faults.checkDisk.floatingClusters = 0x1234;
  d.h.device.SetFaults(faults);
  // The second round shows that the request after a summary begins again with the first finding.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    for (const CheckDiskFinding& finding : faults.checkDisk.findings) {
      const Response r = d.Send(q417::OP_CHKDSK, 0);
      EXPECT_EQ(r.status, kOk);
      EXPECT_EQ(r.sub, kCheckFinding);
      // A finding is its kind byte, the name and a closing NUL.
      EXPECT_EQ(r.payload, Cat(Cat({finding.kind}, Text(finding.name)), {0}));
    }
    // The sub of 0x41, where the findings were asked for with 0, makes no difference to the
    // answer.
    const Response summary = d.Send(q417::OP_CHKDSK, 0x41);
    EXPECT_EQ(summary.status, kOk);
    EXPECT_EQ(summary.sub, kCheckSummary);
    // Two 16-bit words, low byte first: destroyed clusters 7, then floating clusters 0x1234 as
    // 0x34 0x12.
    EXPECT_EQ(summary.payload, (Bytes{7, 0, 0x34, 0x12}));
  }
}

TEST_F(DiskRequests, CheckDiskNameLongerThanAResponseHoldsIsCut) {
  Faults faults;
  faults.checkDisk.findings = {{1, std::string(600, 'N')}};
  d.h.device.SetFaults(faults);
  const Response r = d.Send(q417::OP_CHKDSK, 0);
  // The kind byte, the longest name allowed and the NUL. The name is what gets cut, so the
  // terminator is still there.
  ASSERT_EQ(r.payload.size(), 1 + CheckDiskScript::kMaxNameLength + 1);
  EXPECT_EQ(r.payload.back(), 0);
}

TEST_F(DiskRequests, FormatEmptiesTheDiskAtEveryLevelAndKeepsTheGeometry) {
  for (uint8_t level = kMinFormatLevel; level <= kMaxFormatLevel; ++level) {
    SCOPED_TRACE(static_cast<int>(level));
    // Needs \SUB to exist. The format in each round removes it, which is why the loop ends by
    // making it again.
    AddFiles("\\SUB", 2);
    ASSERT_EQ(d.OneName(q417::OP_CHDIR, "SUB"), kOk);
    // Four 16-bit words, low byte first: 0x40, 0x200, the level and 0x8001. Putting the level in
    // the third word gives each round a geometry of its own.
    const Bytes geometry = {0x40, 0x00, 0x00, 0x02, level, 0x00, 0x01, 0x80};
    EXPECT_EQ(d.Send(q417::OP_FORMAT, level, geometry).status, kOk);
    EXPECT_EQ(d.Disk().Geometry(), (DiskGeometry{0x40, 0x200, level, 0x8001}));
    // The round had changed into \SUB, which no longer exists after the format, so the current
    // directory must be back at the root.
    EXPECT_EQ(d.Disk().CurrentDirectory(), "\\");
    EXPECT_EQ(d.PageSizes(""), (std::vector<size_t>{0}));
    EXPECT_EQ(d.Page(2).status, kNoMoreFiles);
    ASSERT_EQ(d.Disk().MakeDirectory("\\SUB"), 0);
  }
  // Eight zero bytes select the standard geometry, where other values are stored as sent.
  EXPECT_EQ(d.Send(q417::OP_FORMAT, 2, Bytes(8, 0)).status, kOk);
  EXPECT_EQ(d.Disk().Geometry(), kStandardGeometry);
}

TEST_F(DiskRequests, FormatInTheMiddleOfADiskCheckStartsItOver) {
  Faults faults;
  faults.checkDisk.findings = {{0, "X"}, {1, "Y"}};
  d.h.device.SetFaults(faults);
  // The length 2 is passed because a string built from the literal alone would stop at the NUL.
  ASSERT_EQ(d.Send(q417::OP_CHKDSK, 0).payload, Cat({0}, Text(std::string("X\0", 2))));
  ASSERT_EQ(d.Send(q417::OP_FORMAT, 1, Bytes(8, 0)).status, kOk);
  // Without the format in between, this request would have returned the second finding, Y.
  EXPECT_EQ(d.Send(q417::OP_CHKDSK, 0).payload, Cat({0}, Text(std::string("X\0", 2))));
}

struct GarbageCase {
  const char* name;
  uint8_t op;
  uint8_t sub;
  Bytes payload;
  uint16_t status;
};

// Writes the two lengths exactly as given, without checking them against rest, so a case can state
// lengths that are wrong.
Bytes TwoNameBytes(uint16_t l1, uint16_t l2, const Bytes& rest) {
  Bytes b(4);
  q417::WriteU16(b.data(), l1);
  q417::WriteU16(b.data() + 2, l2);
  return Cat(b, rest);
}

TEST_F(DiskRequests, MalformedPayloadsAreRefusedAndChangeNothing) {
  // Lengths include the NUL, so 2 and 2 would be right for these four bytes; 2 and 3 claim one
  // byte too many, 2 and 1 one too few.
  const Bytes ab = {'A', 0, 'B', 0};
  // The status tells the kinds of mistake apart. A payload with the wrong shape gives
  // kInvalidData, a name that is empty, too long or cut inside a character gives kPathNotFound,
  // and an unknown sub or format level gives kInvalidFunction.
  const GarbageCase cases[] = {
      {"del empty", q417::OP_DEL, 0, {}, kPathNotFound},
      {"del with a NUL inside", q417::OP_DEL, 0, {'A', '.', 'T', 'X', 'T', 0, 'X'}, kInvalidData},
      {"del with its NUL", q417::OP_DEL, 0, {'A', '.', 'T', 'X', 'T', 0}, kInvalidData},
      {"del 127 bytes", q417::OP_DEL, 0, Bytes(127, 'A'), kPathNotFound},
      {"del lead byte at the end", q417::OP_DEL, 0, {'A', 0x95}, kPathNotFound},
      {"mkdir 64 bytes", q417::OP_MKDIR, 0, Cat(Text("\\"), Bytes(63, 'A')), kPathNotFound},
      {"rmdir empty", q417::OP_RMDIR, 0, {}, kPathNotFound},
      {"chdir empty", q417::OP_CHDIR, 0, {}, kPathNotFound},
      {"copy without payload", q417::OP_COPY, 0, {}, kInvalidData},
      {"copy with half a header", q417::OP_COPY, 0, {2, 0, 2}, kInvalidData},
      {"copy lengths too long", q417::OP_COPY, 0, TwoNameBytes(2, 3, ab), kInvalidData},
      {"copy lengths too short", q417::OP_COPY, 0, TwoNameBytes(2, 1, ab), kInvalidData},
      {"copy huge length", q417::OP_COPY, 0, TwoNameBytes(0xFFFF, 2, ab), kInvalidData},
      {"copy zero length", q417::OP_COPY, 0, TwoNameBytes(0, 4, ab), kInvalidData},
      {"copy first NUL missing", q417::OP_COPY, 0, TwoNameBytes(2, 2, {'A', 'X', 'B', 0}), kInvalidData},
      {"copy second NUL missing", q417::OP_COPY, 0, TwoNameBytes(2, 2, {'A', 0, 'B', 'X'}), kInvalidData},
      {"copy early NUL", q417::OP_COPY, 0, TwoNameBytes(3, 2, {0, 'A', 0, 'B', 0}), kInvalidData},
      {"copy empty name", q417::OP_COPY, 0, TwoNameBytes(1, 2, {0, 'B', 0}), kPathNotFound},
      {"copy 63-byte name", q417::OP_COPY, 0, TwoNameBytes(64, 2, Cat(Cat(Bytes(63, 'A'), {0}), {'B', 0})),
       kPathNotFound},
      {"ren lengths too long", q417::OP_REN, 0, TwoNameBytes(2, 9, ab), kInvalidData},
      {"ren second NUL missing", q417::OP_REN, 0, TwoNameBytes(2, 2, {'A', 0, 'B', 'X'}), kInvalidData},
      {"dir with a NUL", q417::OP_DIR, 1, {'*', 0}, kInvalidData},
      {"dir 127 bytes", q417::OP_DIR, 1, Bytes(127, 'A'), kPathNotFound},
      {"dir continuation with a payload", q417::OP_DIR, 2, {'X'}, kInvalidData},
      {"dir unknown sub", q417::OP_DIR, 0, {}, kInvalidFunction},
      {"dir unknown sub 3", q417::OP_DIR, 3, {'X'}, kInvalidFunction},
      {"chkdsk with a payload", q417::OP_CHKDSK, 0, {1, 2}, kInvalidData},
      {"format level 0", q417::OP_FORMAT, 0, Bytes(8, 0), kInvalidFunction},
      {"format level 4", q417::OP_FORMAT, 4, Bytes(8, 0), kInvalidFunction},
      {"format short geometry", q417::OP_FORMAT, 1, Bytes(7, 0), kInvalidData},
      {"format long geometry", q417::OP_FORMAT, 1, Bytes(9, 0), kInvalidData},
      {"format without geometry", q417::OP_FORMAT, 1, {}, kInvalidData},
  };
  // All cases share one disk, which works because none of them may change it. The dump is compared
  // after each case, so a change is reported under the case that made it.
  const std::string before = Dump(d.Disk());
  for (const GarbageCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Response r = d.Send(c.op, c.sub, c.payload);
    EXPECT_EQ(r.status, c.status);
    // A refusal carries its status and no payload.
    EXPECT_TRUE(r.payload.empty());
    EXPECT_EQ(Dump(d.Disk()), before);
  }
}

TEST(DiskRequestNoise, RandomPayloadsAlwaysGetAnIntactAnswer) {
  std::mt19937 random(4170);
  const uint8_t ops[] = {q417::OP_COPY,  q417::OP_DEL,   q417::OP_DIR,   q417::OP_REN,
                         q417::OP_MKDIR, q417::OP_RMDIR, q417::OP_CHDIR, q417::OP_CHKDSK};
  // Bytes a name is made of, and the ones that trip parsers up.
  const uint8_t alphabet[] = {'A', 'b', '.', '*', '?', '\\', ':', 0, 0x95, 0x5C, 0x81, 0xFC, 0xFF, 0x01, 0x3F};
  RequestDriver d;
  ASSERT_EQ(d.Disk().MakeDirectory("\\A"), 0);
  for (int i = 0; i < 3000; ++i) {
    const uint8_t op = ops[random() % std::size(ops)];
    Bytes payload(random() % 140);
    for (uint8_t& b : payload) b = alphabet[random() % std::size(alphabet)];
    if (op == q417::OP_COPY || op == q417::OP_REN) {
      if (payload.size() >= 4 && random() % 2) {
        q417::WriteU16(payload.data(), static_cast<uint16_t>(random() % payload.size()));
        q417::WriteU16(payload.data() + 2, static_cast<uint16_t>(payload.size() - 4 - q417::ReadU16(payload.data())));
      }
    }
    const Response r = d.Send(op, static_cast<uint8_t>(random() % 4), payload);
    ASSERT_EQ(r.op, op) << i;
    if (r.status != kOk) {
      EXPECT_TRUE(r.payload.empty()) << i;
    }
  }
  // Still a working disk.
  EXPECT_EQ(d.OneName(q417::OP_CHDIR, "\\"), kOk);
  EXPECT_EQ(d.OneName(q417::OP_MKDIR, "\\FINAL"), kOk);
}

}  // namespace
}  // namespace vsim::test
