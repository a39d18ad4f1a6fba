// Request payloads byte by byte, response readers on short and long responses, entries, blocks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/block.h"
#include "common/dir_entry.h"
#include "common/dos_time.h"
#include "link/packet.h"
#include "link/payloads.h"
#include "link/protocol.h"

namespace q417 {
namespace {

using Bytes = std::vector<uint8_t>;

// The checks here compare the bytes built for the link with literal arrays, and feed the readers
// responses that are cut short or claim too much. A packet is operation, sub-operation, a 16-bit
// length with the low byte first, the payload and one inverted sum byte; the length counts the
// four header bytes and the payload but not the sum. Requests go through a payload builder and
// then this helper, while responses and directory entries are parsed straight from raw bytes.
Bytes Framed(uint8_t op, uint8_t sub, const Bytes& payload) {
  return FramePacket(op, sub, payload.data(), payload.size());
}

TEST(Packets, RequestsWithoutPayloadAreFiveBytesWithTheInvertedSum) {
  // 0x06 + 0x04 = 0x0A, inverted 0xF5. The length says 4 although five bytes travel.
  EXPECT_EQ(Framed(OP_RESET, 0, {}), (Bytes{0x06, 0x00, 0x04, 0x00, 0xF5}));
  EXPECT_EQ(Framed(OP_END, 0, {}), (Bytes{0x00, 0x00, 0x04, 0x00, 0xFB}));
  EXPECT_EQ(Framed(OP_DIR, 2, {}), (Bytes{0x03, 0x02, 0x04, 0x00, 0xF6}));
}

TEST(Payloads, OneNameHasNoTerminatorTwoNamesHaveBoth) {
  uint8_t p[300];
  const int n = BuildOneName(p, "\\A.TXT", 6);
  EXPECT_EQ(Framed(OP_DEL, 0, Bytes(p, p + n)),
            (Bytes{0x02, 0x00, 0x0A, 0x00, '\\', 'A', '.', 'T', 'X', 'T',
                   static_cast<uint8_t>(~(0x02 + 0x0A + '\\' + 'A' + '.' + 'T' + 'X' + 'T'))}));
  // Both counts include the terminating zero, 5 + 1 and 6 + 1, so the payload is 4 + 6 + 7 = 17
  // bytes.
  const int m = BuildTwoNames(p, "A.TXT", 5, "BB.TXT", 6);
  EXPECT_EQ(Bytes(p, p + m), (Bytes{6, 0, 7, 0, 'A', '.', 'T', 'X', 'T', 0, 'B', 'B', '.', 'T', 'X', 'T', 0}));
  EXPECT_EQ(m + kPacketHeaderSize, 6 + 7 + 8);  // length = L1 + L2 + 8
}

TEST(Payloads, GeometryKeepsTheLow16BitsAndLevelsOutsideOneToThreeAreOne) {
  uint8_t p[8];
  // 0x12345 loses its top digit and travels as 0x2345, low byte first; -1 becomes 0xFFFF.
  ASSERT_EQ(BuildGeometry(p, 0x12345, -1, 3, 0), 8);
  EXPECT_EQ(Bytes(p, p + 8), (Bytes{0x45, 0x23, 0xFF, 0xFF, 3, 0, 0, 0}));
  const struct {
    int32_t level;
    uint8_t sent;
  } levels[] = {{1, 1}, {2, 2}, {3, 3}, {0, 1}, {4, 1}, {7, 1}, {-1, 1}, {257, 1}};
  for (const auto& l : levels) EXPECT_EQ(FormatLevel(l.level), l.sent) << l.level;
}

TEST(Payloads, UploadDescriptionClearsReadOnlyAndIsNPlus15Long) {
  uint8_t p[100];
  // 300 is 0x012C and fills four bytes, low byte first. Attributes 0x21 lose bit 0x01 and go out
  // as 0x20.
  const int n = BuildUploadDescription(p, "F.BIN", 5, 300, 0x1234, 0x5678, 0x21);
  EXPECT_EQ(n + kPacketHeaderSize, 5 + 15);
  EXPECT_EQ(Bytes(p, p + n), (Bytes{5, 0, 'F', '.', 'B', 'I', 'N', 0x2C, 0x01, 0, 0, 0x34, 0x12, 0x78, 0x56, 0x20}));
}

TEST(Payloads, ReadersNeverLookPastTheResponse) {
  // A directory page that claims 5 entries but carries one.
  Bytes page = {OP_DIR, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x10, 0, 0, 5, 0};
  // The header's own length field stays 0, so the reader has to take its bound from the size
  // argument: there is room for one entry, whatever the count says.
  page.resize(page.size() + kDirEntrySize, 0x41);
  const DirectoryPage d = ReadDirectoryPage(page.data(), static_cast<int>(page.size()));
  EXPECT_EQ(d.count, 5);
  EXPECT_EQ(d.entriesPresent, 1);
  EXPECT_EQ(d.freeBytes, 0x1000u);
  const Bytes shortPage = {OP_DIR, 0, 6, 0, 0, 0};
  EXPECT_EQ(ReadDirectoryPage(shortPage.data(), 6).entriesPresent, 0);

  const Bytes desc = {OP_DOWNLOAD, 0, 15, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x22, 0x11, 0x44, 0x33, 0x21};
  const FileDescription f = ReadFileDescription(desc.data(), 15);
  // The size is signed, so four 0xFF bytes read as -1. Time comes before date in this layout.
  EXPECT_EQ(f.size, -1);
  EXPECT_EQ(f.dosTime, 0x1122);
  EXPECT_EQ(f.dosDate, 0x3344);
  EXPECT_EQ(f.attributes, 0x21);
}

TEST(Payloads, ProblemNameCopyStopsAtItsZeroAtTheResponseEndAndAtTheRoom) {
  char out[8];
  const uint8_t terminated[] = {'A', 'B', 0, 'X'};
  EXPECT_EQ(CopyName(terminated, 4, out, sizeof out), 2);
  EXPECT_STREQ(out, "AB");
  const uint8_t unterminated[] = {'C', 'D', 'E'};
  EXPECT_EQ(CopyName(unterminated, 3, out, sizeof out), 3);
  EXPECT_STREQ(out, "CDE");
  const uint8_t longName[] = "0123456789";
  // A room of 8 leaves 7 characters and the terminating zero; the returned length is what was
  // copied, not the length of the source.
  EXPECT_EQ(CopyName(longName, 10, out, sizeof out), 7);
  EXPECT_STREQ(out, "0123456");
}

TEST(DirEntries, DamageIsAnyFieldLeftErased) {
  DirEntry good;
  good.time = 0x1234;
  good.date = 0x5678;
  good.entryValue = 10;
  good.attributes = 0x20;
  std::memcpy(good.name, "A.TXT", 6);
  uint8_t bytes[kDirEntrySize];
  good.Serialize(bytes);
  EXPECT_FALSE(DirEntry::IsDamaged(bytes));
  EXPECT_EQ(DirEntry::Parse(bytes).entryValue, 10u);

  struct Case {
    const char* what;
    int offset, size;
  } cases[] = {{"time", 0, 2}, {"date", 2, 2}, {"value", 4, 4}, {"attributes", 8, 1}, {"name", 9, 8}};
  // Each round erases one field of an otherwise good entry, so a single field is enough to call it
  // damaged. Clearing one bit, 0xFF to 0xFE, makes the same field count as written again.
  for (const auto& c : cases) {
    uint8_t damaged[kDirEntrySize];
    good.Serialize(damaged);
    std::memset(damaged + c.offset, 0xFF, c.size);
    EXPECT_TRUE(DirEntry::IsDamaged(damaged)) << c.what;
    damaged[c.offset] = 0xFE;  // one bit short of erased
    EXPECT_FALSE(DirEntry::IsDamaged(damaged)) << c.what;
  }
}

TEST(DosTime, PacksAndUnpacks) {
  // The seconds are even because they are stored halved: 44 becomes 22 and returns as 44.
  const DosDateTime t{2026, 12, 18, 14, 2, 44};
  EXPECT_EQ(DosTime(t), 14 * 2048 + 2 * 32 + 22);
  EXPECT_EQ(DosDate(t), (2026 - 1980) * 512 + 12 * 32 + 18);
  const DosDateTime back = FromDos(DosDate(t), DosTime(t));
  EXPECT_EQ(back.year, 2026);
  EXPECT_EQ(back.day, 18);
  EXPECT_EQ(back.second, 44);
}

TEST(Blocks, ThreeBytesArePaddedWithSubAndBlock256TravelsAsZero) {
  uint8_t block[kBlockSize];
  const uint8_t abc[] = {0x61, 0x62, 0x63};
  BuildBlock(block, 1, abc, 3);
  EXPECT_EQ(Bytes(block, block + 6), (Bytes{0x01, 0x01, 0xFE, 0x61, 0x62, 0x63}));
  for (int i = 6; i < 131; ++i) ASSERT_EQ(block[i], SUB) << i;
  // "abc" adds up to 294 and the 125 SUB bytes (0x1A) to 3250; 3544 is 0x0DD8, and its low byte is
  // the sum.
  EXPECT_EQ(block[131], 0xD8);
  EXPECT_TRUE(BlockSumOk(block));
  // The block number is sent modulo 256, so 256 gives 0x00 and its complement 0xFF.
  BuildBlock(block, 256, abc, 3);
  EXPECT_EQ(block[1], 0x00);
  EXPECT_EQ(block[2], 0xFF);
  EXPECT_TRUE(BlockComplementOk(block));
}

}  // namespace
}  // namespace q417
