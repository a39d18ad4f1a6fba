// Downloads, uploads and system-file writes block by block, on a virtual clock.
#include <gtest/gtest.h>

#include "transfer_fixture.h"
#include "link/block.h"
#include "link/packet.h"
#include "link/protocol.h"

namespace q417::testing {
namespace {

// 300 bytes travel as 128, 128 and 44, so the third block carries 84 bytes of padding that must
// not reach the local file. Each intact block earns an ACK before the EOT ends the command.
TEST(Download, ThreeHundredBytesFromThreeBlocksWithoutThePadding) {
  Download d(300, 0, -1);
  EXPECT_EQ(d.h.Writes().back().bytes, kNak) << "the start NAK";
  for (int b = 1; b <= 3; ++b) {
    d.h.Feed(Block(b, d.file));
    EXPECT_EQ(d.h.Writes().back().bytes, kAck);
  }
  d.h.Feed(kEot);
  EXPECT_TRUE(d.h.dialog.ended);
  EXPECT_EQ(d.h.Result(), 0);
  EXPECT_EQ(d.local.data, d.file);
  EXPECT_EQ(d.h.state.fileAttributes, 0x21);
  EXPECT_EQ(d.h.dialog.progress.back(), 33);
}

TEST(Download, EmptyFileEndsAtTheFirstEot) {
  Download d(0);
  d.h.Feed(kEot);
  EXPECT_EQ(d.h.Result(), 0);
  EXPECT_TRUE(d.local.data.empty());
  EXPECT_EQ(d.h.Writes().back().bytes, kAck);
}

TEST(Download, RepeatedBlockAfterALostAckIsAcknowledgedButWrittenOnce) {
  Download d(1000);
  for (int b = 1; b <= 7; ++b) d.h.Feed(Block(b, d.file));
  const int acks = d.h.link.port.CountOf(kAck);
  // 1000 bytes make eight blocks. Number 7 is the one just stored, so it counts as a repeat: one
  // more ACK goes out, the file stays as it was, and block 8 is still the next one expected.
  d.h.Feed(Block(7, d.file));
  EXPECT_EQ(d.h.link.port.CountOf(kAck), acks + 1);
  d.h.Feed(Block(8, d.file));
  d.h.Feed(kEot);
  EXPECT_EQ(d.h.Result(), 0);
  EXPECT_EQ(d.local.data, d.file);
}

// 40000 bytes give 313 blocks, so the one-byte number passes through 255, 0 and 1. After block
// 256, sent as 0, the engine expects 1, and a second 0 has to count as the predecessor of 1.
TEST(Download, BlockNumbersWrapAt256AndARepeatAcrossTheWrapIsStillARepeat) {
  Download d(40000);
  const int blocks = (40000 + 127) / 128;
  for (int b = 1; b <= blocks; ++b) {
    d.h.Feed(Block(b, d.file));
    if (b == 256) d.h.Feed(Block(256, d.file));
    if (b == 255) {
      Bytes again = Block(255, d.file);
      d.h.Feed(again);
    }
    ASSERT_FALSE(d.h.dialog.ended) << b;
  }
  EXPECT_EQ(Block(256, d.file)[1], 0x00);
  EXPECT_EQ(Block(256, d.file)[2], 0xFF);
  d.h.Feed(kEot);
  EXPECT_EQ(d.h.Result(), 0);
  EXPECT_EQ(d.local.data, d.file);
}

TEST(Download, BrokenTransfersEndWithCan) {
  struct Case {
    const char* what;
    int32_t size;
    std::function<void(Download&)> act;
    int32_t result;
  } cases[] = {
      {"EOT before all bytes", 300, [](Download& d) { d.h.Feed(Block(1, d.file)), d.h.Feed(kEot); }, -1},
      {"a block after all bytes", 100,
       [](Download& d) { d.h.Feed(Block(1, d.file)), d.h.Feed(Block(2, Pattern(300))); }, -1},
      {"device ahead", 1000, [](Download& d) { d.h.Feed(Block(1, d.file)), d.h.Feed(Block(3, d.file)); }, -1},
      {"write fails", 300, [](Download& d) { d.local.failWrites = true, d.h.Feed(Block(1, d.file)); }, -1},
      {"cancel, intact block", 300, [](Download& d) { d.h.controller.OnCancel(), d.h.Feed(Block(1, d.file)); }, -3},
  };
  for (auto& c : cases) {
    Download d(c.size);
    c.act(d);
    EXPECT_TRUE(d.h.dialog.ended) << c.what;
    EXPECT_EQ(d.h.Result(), c.result) << c.what;
    EXPECT_EQ(d.h.Writes().back().bytes, kCan) << c.what;
  }
}

TEST(Download, CorruptBlockIsNakedAndCancelMeetsTheDamagedBlock) {
  Download d(300);
  Bytes bad = Block(1, d.file);
  // One flipped bit in the data, byte 47 of the 128, leaves the block number valid, so only the
  // check over the data can turn this block down.
  bad[50] ^= 1;
  d.h.Feed(bad);
  EXPECT_EQ(d.h.Writes().back().bytes, kNak);
  d.h.controller.OnCancel();
  d.h.Feed(bad);
  EXPECT_EQ(d.h.Result(), -3);
  EXPECT_EQ(d.h.Writes().back().bytes, kCan);
  EXPECT_TRUE(d.local.data.empty());
}

// A negative size gives -1, and 101 bytes for 100 free ones give -16, both with CAN. The refused
// download has size 0, passes both checks and so gets as far as its status 2, which is answered
// with ACK.
TEST(Download, SizeAndRoomAreCheckedBeforeTheStatus) {
  {
    ControllerHarness h;
    MemoryFile local;
    h.state.localFile = &local;
    h.Start(OP_DOWNLOAD, 0, {'F'});
    h.Feed(kAck);
    h.Feed(Response(OP_DOWNLOAD, 0, Description(-5)));
    EXPECT_EQ(h.Result(), -1);
    EXPECT_EQ(h.Writes().back().bytes, kCan);
  }
  {
    ControllerHarness h;
    MemoryFile local;
    local.freeSpace = 100;
    h.state.localFile = &local;
    h.Start(OP_DOWNLOAD, 0, {'F'});
    h.Feed(kAck);
    h.Feed(Response(OP_DOWNLOAD, 0, Description(101)));
    EXPECT_EQ(h.Result(), -16);
    EXPECT_EQ(h.Writes().back().bytes, kCan);
  }
  Download refused(0, 2);
  EXPECT_EQ(refused.h.Result(), 2);
  EXPECT_EQ(refused.h.Writes().back().bytes, kAck);
}

// The start NAK at 0 s and the repeats at 10, 20, 30 and 40 s make five; the expiry at 50 s finds
// no retry left and ends the command.
TEST(Download, SilentDeviceIsAskedAgainEveryTenSecondsUntilTheRetriesRunOut) {
  Download d(300);
  const long end = d.h.RunToEnd(1000000);
  EXPECT_EQ(d.h.Result(), -1);
  // Each expiry counts a retry and its NAK another one, after the start NAK's.
  EXPECT_EQ(d.h.link.port.CountOf(kNak), 5);
  EXPECT_EQ(end, 50000);
}

// 256 is an exact multiple of 128, so the ACK of block 2 brings EOT and no third block of padding.
TEST(Upload, TwoHundredFiftySixBytesAreTwoBlocksThenEot) {
  Upload u(256, -1);
  u.h.Feed(kNak);
  u.h.Feed(kAck);
  u.h.Feed(kAck);
  EXPECT_EQ(u.h.Writes().back().bytes, kEot);
  u.h.Feed(kAck);
  EXPECT_EQ(u.h.Result(), 0);
  const auto blocks = u.BlocksSent();
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[1][1], 2);
  EXPECT_EQ(u.h.dialog.progress, (std::vector<int>{16, 33}));
}

TEST(Upload, ShortLastBlockIsPaddedAndANakGetsTheSameBlockAgain) {
  Upload u(300);
  u.h.Feed(kNak);
  u.h.Feed(kAck);
  u.h.Feed(kAck);
  // The NAK asks for block 3 again, so four blocks go out for a file of three. The repeat must be
  // identical, padding included.
  u.h.Feed(kNak);
  const auto blocks = u.BlocksSent();
  ASSERT_EQ(blocks.size(), 4u);
  EXPECT_EQ(blocks[2], blocks[3]);
  for (int i = 0; i < 44; ++i) ASSERT_EQ(blocks[2][3 + i], u.local.data[256 + i]);
  for (int i = 44; i < 128; ++i) ASSERT_EQ(blocks[2][3 + i], SUB);
  u.h.Feed(kAck);
  u.h.Feed(kNak);  // NAK of the EOT: EOT again
  EXPECT_EQ(u.h.link.port.CountOf(kEot), 2);
  u.h.Feed(kAck);
  EXPECT_EQ(u.h.Result(), 0);
}

TEST(Upload, NoStartRequestWithinSixtySecondsGivesMinusOne) {
  Upload u(300);
  EXPECT_EQ(u.h.RunToEnd(), 60000);
  EXPECT_EQ(u.h.Result(), -1);
}

// Result 0 needs the ACK of the EOT. When it never comes, EOT is repeated until ten have gone out,
// and then the wait ends with -1.
TEST(Upload, EmptyFileSendsOnlyEotAndEndsEvenWithoutTimeLimitWhenItsAckIsLost) {
  Upload u(0);
  u.h.Feed(kNak);
  EXPECT_EQ(u.h.Writes().back().bytes, kEot);
  EXPECT_TRUE(u.BlocksSent().empty());
  u.h.RunToEnd(1000000);
  EXPECT_TRUE(u.h.dialog.ended);
  EXPECT_EQ(u.h.Result(), -1);
  EXPECT_EQ(u.h.link.port.CountOf(kEot), 10) << "EOT is what is sent again";
}

TEST(Upload, ReadErrorGivesMinusSixteenAndCan) {
  Upload u(300);
  u.local.failReads = true;
  u.h.Feed(kNak);
  EXPECT_EQ(u.h.Result(), -16);
  EXPECT_EQ(u.h.Writes().back().bytes, kCan);
}

TEST(Upload, CancelIsCarriedOutAtTheDevicesNextReply) {
  Upload u(1000);
  u.h.Feed(kNak);
  u.h.controller.OnCancel();
  // Until the device answers, the cancel is only pending; the ACK that would have brought block 2
  // then brings CAN.
  EXPECT_FALSE(u.h.dialog.ended);
  u.h.Feed(kAck);
  EXPECT_EQ(u.h.Result(), -3);
  EXPECT_EQ(u.h.Writes().back().bytes, kCan);
}

TEST(SystemFile, FourBlocksFromTheCallersBytesThenEotAndTheBarInQuarters) {
  ControllerHarness h;
  Bytes sys = Pattern(512);
  h.state.sysFileSource = sys.data();
  h.state.transferSize = 512;
  h.Start(OP_SSYSFILE, -1);
  h.Feed(kAck);
  h.Feed(Response(OP_SSYSFILE, 0));
  EXPECT_EQ(h.Writes().back().bytes, kAck);
  h.Feed(kNak);
  for (int i = 0; i < 4; ++i) h.Feed(kAck);
  EXPECT_EQ(h.Writes().back().bytes, kEot);
  h.Feed(kAck);
  EXPECT_EQ(h.Result(), 0);
  Bytes sent;
  for (const auto& w : h.Writes())
    if (w.bytes.size() == kBlockSize) sent.insert(sent.end(), w.bytes.begin() + 3, w.bytes.begin() + 131);
  EXPECT_EQ(sent, sys);
  // These steps equal the percentage divided by three without its fraction: 25 gives 8, 50 gives
  // 16, 75 gives 25 and 100 gives 33.
  EXPECT_EQ(h.dialog.progress, (std::vector<int>{8, 16, 25, 33}));
}

TEST(SystemFile, RefusedRequestEndsWithTheStatus) {
  ControllerHarness h;
  Bytes sys(512);
  h.state.sysFileSource = sys.data();
  h.Start(OP_SSYSFILE, 0);
  h.Feed(kAck);
  h.Feed(Response(OP_SSYSFILE, 5));
  EXPECT_EQ(h.Result(), 5);
  EXPECT_TRUE(h.dialog.progress.empty());
}

}  // namespace
}  // namespace q417::testing
