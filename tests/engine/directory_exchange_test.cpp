// Directory pages with continuations, and disk-check steps, through the engine.
#include <gtest/gtest.h>

#include <cstring>

#include "controller_harness.h"
#include "common/dir_entry.h"
#include "link/packet.h"
#include "link/payloads.h"
#include "link/protocol.h"
#include "link/retry_limits.h"

namespace q417::testing {
namespace {

const Bytes kAck = {ACK};
const Bytes kContinuation = {0x03, 0x02, 0x04, 0x00, 0xF6};

// The number i goes into the name, the time and entryValue, so entry 11 is known by its 111
// wherever it lands. A damaged entry differs only in its attributes, 0xFF.
Bytes Entry(int i, bool damaged = false) {
  DirEntry e;
  e.time = static_cast<uint16_t>(i);
  e.date = 0x5A21;
  e.entryValue = 100 + i;
  e.attributes = damaged ? 0xFF : 0x20;
  std::snprintf(reinterpret_cast<char*>(e.name), sizeof e.name, "F%d.TXT", i);
  Bytes b(kDirEntrySize);
  e.Serialize(b.data());
  return b;
}

// A page of count entries; its count field says claimed when that is given.
Bytes Page(int first, int count, uint32_t freeBytes, uint16_t status = 0, int damagedAt = -1, int claimed = -1) {
  // Bytes 2 to 5 hold the free space and 6 to 7 the count; Response puts the status in front of
  // all eight.
  Bytes p = {0, 0, 0, 0, 0, 0, 0, 0};
  WriteU32(p.data() + 2, freeBytes);
  WriteU16(p.data() + 6, static_cast<uint16_t>(claimed < 0 ? count : claimed));
  for (int i = 0; i < count; ++i) {
    const Bytes e = Entry(first + i, first + i == damagedAt);
    p.insert(p.end(), e.begin(), e.end());
  }
  return Response(OP_DIR, status, p);
}

struct Listing {
  // The 64 bytes past the room keep their 0xEE, so a write beyond outRoom is noticed.
  explicit Listing(int room) : buffer(room + 64, 0xEE), room(room) {
    h.state.outPosition = buffer.data();
    h.state.outRoom = room;
  }
  void Start() { h.Start(OP_DIR, 0, {'*', '.', '*'}, 1); }
  // Delivers the pages; each after the device has acknowledged the request it answers.
  void Deliver(const std::vector<Bytes>& pages) {
    for (const auto& page : pages) {
      h.Feed(kAck);
      h.Feed(page);
    }
  }
  // Counts from the front until an attribute byte is not 0x20; untouched memory holds 0xEE there.
  int Stored() const {
    int n = 0;
    while (n * kDirEntrySize < room && buffer[n * kDirEntrySize + 8] == 0x20) ++n;
    return n;
  }
  ControllerHarness h;
  Bytes buffer;
  int room;
};

// A page of five entries may have a successor and is answered with a continuation; the page of two
// ends the listing. The count adds up over the pages, 5 + 5 + 2, while the free space is taken
// from the last one.
TEST(DirectoryExchange, TwelveEntriesAsFiveFiveTwoCostTwoContinuations) {
  Listing l(12 * kDirEntrySize);
  l.Start();
  l.Deliver({Page(0, 5, 9000), Page(5, 5, 8000), Page(10, 2, 7000)});
  EXPECT_TRUE(l.h.dialog.ended);
  EXPECT_EQ(l.h.Result(), 0);
  EXPECT_EQ(l.h.state.entryCount, 12);
  EXPECT_EQ(l.h.state.deviceFree, 7000u);
  EXPECT_EQ(l.h.link.port.CountOf(kContinuation), 2);
  EXPECT_EQ(l.Stored(), 12);
  EXPECT_EQ(DirEntry::Parse(l.buffer.data() + 11 * kDirEntrySize).entryValue, 111u);
  EXPECT_EQ(l.buffer[12 * kDirEntrySize], 0xEE) << "wrote past the room";
}

// Five entries look like a page with more behind it, so the engine has to ask once more and accept
// an empty page as the end.
TEST(DirectoryExchange, ExactlyFiveEntriesEndWithAnEmptyPage) {
  Listing l(10 * kDirEntrySize);
  l.Start();
  l.Deliver({Page(0, 5, 1), Page(5, 0, 1)});
  EXPECT_EQ(l.h.Result(), 0);
  EXPECT_EQ(l.h.state.entryCount, 5);
  EXPECT_EQ(l.h.link.port.CountOf(kContinuation), 1);
}

// Only whole entries are stored, and a remainder of the room too small for one stays untouched.
// entryCount still goes up to 7, so it can exceed the number stored.
TEST(DirectoryExchange, SmallBufferStoresWhatFitsAndStillCountsAll) {
  for (int room : {44, 50, 0}) {
    Listing l(room);
    l.Start();
    l.Deliver({Page(0, 5, 1), Page(5, 2, 1)});
    EXPECT_EQ(l.h.state.entryCount, 7) << room;
    EXPECT_EQ(l.Stored(), room / kDirEntrySize) << room;
    EXPECT_EQ(l.buffer[room / kDirEntrySize * kDirEntrySize], 0xEE) << room;
  }
}

TEST(DirectoryExchange, DamagedEntryGivesTwoAndKeepsTheEntriesBeforeIt) {
  Listing l(12 * kDirEntrySize);
  l.Start();
  // Entry 7 is the third of the second page, so 5 + 2 good ones are stored before it. The page is
  // still acknowledged, and its result 2 ends the listing.
  l.Deliver({Page(0, 5, 1), Page(5, 5, 1, 0, 7)});
  EXPECT_TRUE(l.h.dialog.ended);
  EXPECT_EQ(l.h.Result(), 2);
  EXPECT_EQ(l.Stored(), 7);
  EXPECT_EQ(l.h.Writes().back().bytes, kAck);
}

TEST(DirectoryExchange, ErrorStatusIsAcknowledgedAndStoresNothing) {
  Listing l(5 * kDirEntrySize);
  l.Start();
  l.Deliver({Page(0, 2, 1, 3)});
  EXPECT_EQ(l.h.Result(), 3);
  EXPECT_EQ(l.Stored(), 0);
  EXPECT_EQ(l.h.Writes().back().bytes, kAck);
}

TEST(DirectoryExchange, ContinuationIsResentLikeTheFirstRequestWhenUnacknowledged) {
  Listing l(10 * kDirEntrySize);
  l.Start();
  l.h.Feed(kAck);
  l.h.Feed(Page(0, 5, 1));
  // Within 4.1 s without an ACK the continuation goes out twice more, three times in all.
  l.h.Advance(4100);
  EXPECT_EQ(l.h.link.port.CountOf(kContinuation), 3);
}

// The smaller of the claimed and the held number counts, and it also decides on the continuation.
// Five inside with two claimed give 2 and no further request; 65535 claimed over five and then
// three give 8 and one request.
TEST(DirectoryExchange, PageCountsNoMoreEntriesThanItHolds) {
  struct Case {
    const char* what;
    std::vector<Bytes> pages;
    int32_t count;
    int continuations;
  } cases[] = {
      {"65535 claimed, none inside", {Page(0, 0, 1, 0, -1, 65535)}, 0, 0},
      {"65535 claimed, two inside", {Page(0, 2, 1, 0, -1, 65535)}, 2, 0},
      {"65535 claimed on full pages", {Page(0, 5, 1, 0, -1, 65535), Page(5, 3, 1, 0, -1, 65535)}, 8, 1},
      {"65535 claimed with an error status", {Page(0, 0, 1, 3, -1, 65535)}, 0, 0},
      {"fewer claimed than inside", {Page(0, 5, 1, 0, -1, 2)}, 2, 0},
  };
  for (const auto& c : cases) {
    Listing l(4 * kDirEntrySize);
    l.Start();
    l.Deliver(c.pages);
    EXPECT_TRUE(l.h.dialog.ended) << c.what;
    EXPECT_EQ(l.h.state.entryCount, c.count) << c.what;
    EXPECT_EQ(l.h.link.port.CountOf(kContinuation), c.continuations) << c.what;
    EXPECT_EQ(l.buffer[4 * kDirEntrySize], 0xEE) << c.what;
  }
}

TEST(DirectoryExchange, FullPagesForEverEndWithMinusOneAndCanAtTheListingLimit) {
  Listing l(10 * kDirEntrySize);
  l.Start();
  constexpr int kPerPage = 23;  // the most a response holds
  int pages = 0;
  while (!l.h.dialog.ended && pages < 10 * kMaxListingEntries) {
    l.Deliver({Page(0, kPerPage, 1)});
    ++pages;
  }
  EXPECT_TRUE(l.h.dialog.ended);
  EXPECT_EQ(l.h.Result(), -1);
  EXPECT_EQ(l.h.Writes().back().bytes, Bytes{CAN});
  EXPECT_EQ(pages, kMaxListingEntries / kPerPage + 1);
  EXPECT_LE(l.h.state.entryCount, kMaxListingEntries);
  EXPECT_EQ(l.h.state.endCause, "the listing did not end: the device sent more than 65535 entries");
}

Bytes Step(uint8_t sub, const Bytes& body, uint16_t status = 0) { return Response(OP_CHKDSK, status, body, sub); }

TEST(CheckDiskExchange, ProblemStepAndSummaryStep) {
  ControllerHarness h;
  int32_t kind = -1, counts[2] = {-1, -1};
  char name[kProblemNameSize + 8];
  std::memset(name, 'Z', sizeof name);
  h.state.problemKindOut = &kind;
  h.state.problemNameOut = name;
  h.state.clusterCountsOut = counts;
  h.Start(OP_CHKDSK, 0);
  h.Feed(kAck);
  h.Feed(Step(1, {2, 'B', 'A', 'D', '.', 'D', 'A', 'T', 0}));
  EXPECT_EQ(h.Result(), 0);
  EXPECT_EQ(kind, 2);
  EXPECT_STREQ(name, "BAD.DAT");
  EXPECT_NE(h.state.eofState, EofState::kLastBlockOut);
  EXPECT_EQ(counts[0], -1);

  // Feed ignores input after an end, so the flag is cleared to run a second command on the same
  // state.
  h.dialog.ended = false;
  h.Start(OP_CHKDSK, 0);
  h.Feed(kAck);
  h.Feed(Step(0, {3, 0, 4, 0}));
  EXPECT_EQ(h.state.eofState, EofState::kLastBlockOut);
  EXPECT_EQ(counts[0], 3);
  EXPECT_EQ(counts[1], 4);
}

TEST(CheckDiskExchange, LongestNameFillsTheBufferButNeverPassesIt) {
  ControllerHarness h;
  int32_t kind = 0;
  char name[kProblemNameSize + 8];
  std::memset(name, 'Z', sizeof name);
  h.state.problemKindOut = &kind;
  h.state.problemNameOut = name;
  h.Start(OP_CHKDSK, 0);
  h.Feed(kAck);
  // The largest response: 514 name bytes without a zero up to the checksum.
  Bytes body(1 + 513, 'N');
  body[0] = 1;
  const Bytes r = Step(1, body);
  // Six head bytes, the kind and 513 name bytes make 520; the checksum is not part of the length.
  ASSERT_EQ(ReadU16(r.data() + 2), 520);
  h.Feed(r);
  EXPECT_EQ(h.Result(), 0);
  EXPECT_EQ(std::strlen(name), 512u);
  EXPECT_EQ(name[kProblemNameSize], 'Z');
}

// A view mode of 0 sets no limit, and two silent minutes pass without an end; 30 ends the wait
// after 30 s with -5. Silence after the ACK is by itself no reason to give up.
TEST(FormatExchange, AfterTheAcknowledgementOnlyTheTimeLimitEndsTheWait) {
  ControllerHarness h;
  uint8_t p[8];
  BuildGeometry(p, 1, 2, 3, 4);
  h.Start(OP_FORMAT, 0, Bytes(p, p + 8), FormatLevel(7));
  EXPECT_EQ(h.Writes().front().bytes[1], 1);
  h.Feed(kAck);
  h.Advance(120000);
  EXPECT_FALSE(h.dialog.ended);
  ControllerHarness limited;
  limited.Start(OP_FORMAT, 30, Bytes(p, p + 8), 1);
  limited.Feed(kAck);
  EXPECT_EQ(limited.RunToEnd(), 30000);
  EXPECT_EQ(limited.Result(), -5);
}

}  // namespace
}  // namespace q417::testing
