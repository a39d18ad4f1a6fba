// What the engine tells the reader thread it waits for: the rest of the response or block that
// has begun, or one byte where only a control byte can come.
#include <gtest/gtest.h>

#include "transfer_fixture.h"

namespace q417::testing {
namespace {

// n must not exceed the size of bytes.
Bytes Head(const Bytes& bytes, size_t n) { return Bytes(bytes.begin(), bytes.begin() + n); }

size_t Wanted(ControllerHarness& h) { return h.controller.BytesWanted(); }

// A response is six head bytes, the payload and a checksum. Until the length is known only the
// rest of the head is wanted: with 4 bytes in, 2 more. With all 6 in, 15 - 6 leaves 9. An ACK in
// the same chunk does not count, so the 7 response bytes behind it leave 8.
TEST(BytesWanted, RestOfAResponseOnceItsLengthIsKnown) {
  const Bytes version = Response(OP_VER, 0, Bytes(8, 'v'));  // length 14, 15 bytes with the checksum
  Bytes badLength = Response(OP_VER, 0, Bytes(8, 'v'));
  // Three is less than the head alone, so this length cannot be used to size the next read.
  badLength[2] = 3;
  struct Case {
    const char* what;
    std::vector<Bytes> fed;
    size_t wanted;
  } cases[] = {
      {"the request's acknowledgement", {}, 1},
      {"the response after its ACK, before it begins", {kAck}, 1},
      {"the rest of a head that has begun", {kAck, Head(version, 4)}, 2},
      {"the rest of a response whose length came", {kAck, Head(version, 6)}, 9},
      {"the ACK and part of the response in one chunk", {Bytes{ACK, OP_VER, 0, 14, 0, 0, 0, 'v'}}, 8},
      {"a length no response has: one byte at a time", {kAck, Head(badLength, 6)}, 1},
  };
  for (const Case& c : cases) {
    ControllerHarness h;
    h.Start(OP_VER, 0);
    for (const Bytes& chunk : c.fed) h.Feed(chunk);
    EXPECT_EQ(Wanted(h), c.wanted) << c.what;
  }
}

TEST(BytesWanted, TheRestOfABlockThatHasBegun) {
  Download d(1000);
  EXPECT_EQ(Wanted(d.h), 1u) << "before the first block: EOT or CAN may come instead";
  const Bytes first = Block(1, d.file);
  d.h.Feed(Head(first, 40));
  EXPECT_EQ(Wanted(d.h), static_cast<size_t>(kBlockSize - 40)) << "the rest of the block";
  d.h.Feed(Bytes(first.begin() + 40, first.end()));
  EXPECT_EQ(Wanted(d.h), 1u) << "before the next block";

  // An upload waits for single replies, so the size of the blocks it sends has no influence here.
  Upload u(1000);
  EXPECT_EQ(Wanted(u.h), 1u) << "the device's start request";
  u.h.Feed(kNak);
  EXPECT_EQ(Wanted(u.h), 1u) << "the answer to a block";
}

// BytesDue announces a block that has not begun, BytesWanted the rest of one that has, so the
// first drops to 0 while block 1 is half in. 200 bytes are two blocks, 128 and 72.
TEST(BytesWanted, ABlockIsDueOnlyWhileTheFileHasMoreToCome) {
  Download d(200);
  const size_t block = kBlockSize;
  EXPECT_EQ(d.h.controller.BytesDue(), block) << "the first block";
  const Bytes first = Block(1, d.file);
  d.h.Feed(Head(first, 40));
  EXPECT_EQ(d.h.controller.BytesDue(), 0u) << "a block that has begun is sized by BytesWanted";
  d.h.Feed(Bytes(first.begin() + 40, first.end()));
  EXPECT_EQ(d.h.controller.BytesDue(), block) << "the second and last block";
  d.h.Feed(Block(2, d.file));
  EXPECT_EQ(d.h.controller.BytesDue(), 0u) << "after the whole file only EOT comes";

  Download cancelled(1000);
  cancelled.h.controller.OnCancel();
  EXPECT_EQ(cancelled.h.controller.BytesDue(), 0u) << "a cancel awaits the device's answer as it comes";

  Upload u(1000);
  u.h.Feed(kNak);
  EXPECT_EQ(u.h.controller.BytesDue(), 0u) << "an upload only ever waits for control bytes";
}

}  // namespace
}  // namespace q417::testing
