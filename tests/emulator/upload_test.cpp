// Uploads as the device takes them: the checks before, the blocks and their answers, and that
// the file appears whole or not at all.
#include <gtest/gtest.h>

#include <random>

#include "emulator/reply.h"
#include "transfer_support.h"

namespace vsim::test {
namespace {

using namespace status;

// Plays the PC's side of uploads against a linked device and compares its answers, its counters
// and the disk afterwards. An upload runs in a fixed order: request, response, the PC's ACK, the
// device's NAK asking for the first block, blocks each answered with ACK or NAK, and an EOT. The
// file reaches the disk only at the EOT, so tests look at the disk both before and after it.
// Transfers that are refused, broken off or left silent must leave the disk as it was and the
// device ready for another request. Time moves only when a test sends or waits, which lets limits
// be checked to the millisecond.
const Bytes kAck = {q417::ACK}, kNak = {q417::NAK}, kCan = {q417::CAN}, kEot = {q417::EOT};

class Uploads : public testing::Test {
 protected:
  // The request for name (the file's size, the old stamp) and the PC's ACK of the response;
  // returns what the device sent after the ACK.
  Bytes Start(const std::string& name, const Bytes& file, uint8_t attributes = attribute::kArchive) {
    // Ask leaves the response unacknowledged, so that the ACK below is sent here and its result,
    // the start NAK, can be returned. Send would swallow it.
    const Response r = d.Ask(q417::OP_UPLOAD, 0,
                             UploadPayload(name, static_cast<int32_t>(file.size()), kOldTime, kOldDate, attributes));
    EXPECT_EQ(r.status, kOk);
    EXPECT_TRUE(r.payload.empty());
    return d.Pc(kAck);
  }
  // Blocks first to last of file, each of which must be acknowledged.
  void SendBlocks(const Bytes& file, size_t first, size_t last) {
    // Both ends are included. A failed ASSERT leaves only this helper, and the calling test goes
    // on.
    for (size_t b = first; b <= last; ++b) ASSERT_EQ(d.Pc(Block(static_cast<int64_t>(b), file)), kAck) << "block " << b;
  }
  void ExpectIdle() { EXPECT_EQ(d.Send(q417::OP_RESET, 0).status, kOk); }
  const TransferCounters& Counters() { return d.h.device.Counters().transfer; }

  RequestDriver d;
};

TEST(UploadSizes, FileIsStoredWithExactlyItsSizeDateTimeAndAttributesOnlyOnceComplete) {
  // 0 bytes need no block, so the EOT directly follows the start NAK. 256 fill two blocks exactly.
  // 300 need three, the last holding 44 bytes, which shows that padding is not stored. 40000 need
  // 313, which takes the one-byte block number past 255.
  for (size_t size : {size_t(0), size_t(256), size_t(300), size_t(40000)}) {
    SCOPED_TRACE(size);
    RequestDriver d;
    const Bytes file = Pattern(size, 5);
    const Response r = d.Ask(q417::OP_UPLOAD, 0,
                             UploadPayload("\\U.BIN", static_cast<int32_t>(size), kOldTime, kOldDate,
                                           attribute::kArchive | attribute::kHidden));
    ASSERT_EQ(r.status, kOk);
    ASSERT_EQ(d.Pc(kAck), kNak) << "the request for the first block";
    for (size_t b = 1; b <= BlockCount(size); ++b) ASSERT_EQ(d.Pc(Block(static_cast<int64_t>(b), file)), kAck) << b;
    EXPECT_FALSE(d.Disk().Stat("\\U.BIN")) << "nothing on the disk before the EOT";
    EXPECT_EQ(d.Pc(kEot), kAck);
    EXPECT_EQ(d.Disk().Contents("\\U.BIN"), file);
    const auto entry = d.Disk().Stat("\\U.BIN");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->date, kOldDate);
    EXPECT_EQ(entry->time, kOldTime);
    EXPECT_EQ(entry->attributes, attribute::kArchive | attribute::kHidden);
    EXPECT_EQ(d.h.device.Counters().transfer.blocksReceived, BlockCount(size));
    EXPECT_EQ(d.h.device.Counters().transfer.completed, 1u);
    EXPECT_EQ(d.Send(q417::OP_RESET, 0).status, kOk) << "idle again";
  }
}

TEST_F(Uploads, ExistingFileIsReplacedInItsPlaceAndItsRoomGivenBack) {
  ASSERT_EQ(d.Disk().AddFile("\\A.TXT", Pattern(5000), kTestDate, kTestTime), kOk);
  ASSERT_EQ(d.Disk().AddFile("\\B.TXT", Data("b"), kTestDate, kTestTime), kOk);
  const uint32_t freeBefore = d.Disk().FreeBytes();
  const Bytes file = Pattern(300, 9);
  // The lower-case name without a backslash must find \A.TXT in the current directory instead of
  // making a second entry.
  ASSERT_EQ(Start("a.txt", file), kNak);
  SendBlocks(file, 1, 3);
  EXPECT_EQ(d.Disk().Contents("\\A.TXT"), Pattern(5000)) << "the old file until the new one is complete";
  EXPECT_EQ(d.Pc(kEot), kAck);
  EXPECT_EQ(d.Disk().Contents("\\A.TXT"), file);
  // A.TXT still stands before B.TXT: the entry is reused, not removed and added at the end.
  EXPECT_EQ(ListNames(d.Disk(), "\\"), (std::vector<std::string>{"A.TXT", "B.TXT"}));
  // The old 5000 bytes took two clusters more than the new 300 do.
  EXPECT_EQ(d.Disk().FreeBytes(), freeBefore + 2 * DiskSpace::kClusterBytes);
}

TEST_F(Uploads, RepeatedBlockIsAcknowledgedAndStoredOnce) {
  const Bytes file = Pattern(400);
  ASSERT_EQ(Start("\\R.BIN", file), kNak);
  SendBlocks(file, 1, 2);
  // Our ACK of block 2 was lost: the PC sends it again.
  EXPECT_EQ(d.Pc(Block(2, file)), kAck);
  SendBlocks(file, 3, 4);
  // 400 bytes are four blocks, so this repeat comes when the whole file is already there. It must
  // count as a repeat, not as a block beyond the announced size.
  EXPECT_EQ(d.Pc(Block(4, file)), kAck);
  EXPECT_EQ(d.Pc(kEot), kAck);
  EXPECT_EQ(d.Disk().Contents("\\R.BIN"), file);
  EXPECT_EQ(Counters().blocksRepeated, 2u);
}

TEST_F(Uploads, NumbersWrapAfter255) {
  const Bytes file = Pattern(300 * 128);
  ASSERT_EQ(Start("\\W.BIN", file), kNak);
  SendBlocks(file, 1, 256);
  // The device now expects block 257, numbered 1. The repeat carries 0, so the number before the
  // expected one has to be worked out modulo 256; otherwise it would look out of order.
  EXPECT_EQ(d.Pc(Block(256, file)), kAck) << "block 256 again, numbered 0";
  SendBlocks(file, 257, 300);
  EXPECT_EQ(d.Pc(kEot), kAck);
  EXPECT_EQ(d.Disk().Contents("\\W.BIN"), file);
}

struct DamageCase {
  // Changes the block in place; the cases use lambdas without captures, which convert to this
  // plain pointer.
  const char* name;
  void (*damage)(Bytes& block);
};

TEST_F(Uploads, DamagedBlocksAreAskedForAgain) {
  // Flipping or inverting bits always changes the byte, so no case can leave a block intact by
  // chance.
  const DamageCase cases[] = {
      {"wrong complement", [](Bytes& b) { b[2] ^= 0x01; }},
      {"wrong sum", [](Bytes& b) { b[q417::kBlockSumOffset] ^= 0x01; }},
      {"data changed", [](Bytes& b) { b[40] ^= 0x80; }},
      {"sum inverted as a packet's",
       [](Bytes& b) { b[q417::kBlockSumOffset] = static_cast<uint8_t>(~b[q417::kBlockSumOffset]); }},
  };
  // Four cases give 4 * 128 + 10 = 522 bytes: one full block for each kind of damage and a fifth,
  // short one that is sent intact.
  const Bytes file = Pattern(128 * std::size(cases) + 10);
  ASSERT_EQ(Start("\\D.BIN", file), kNak);
  int64_t number = 1;
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes damaged = Block(number, file);
    c.damage(damaged);
    EXPECT_EQ(d.Pc(damaged), kNak);
    // The number must not advance on a NAK, or the intact resend would be taken for a block out of
    // order.
    EXPECT_EQ(d.Pc(Block(number, file)), kAck);
    ++number;
  }
  SendBlocks(file, static_cast<size_t>(number), static_cast<size_t>(number));
  EXPECT_EQ(d.Pc(kEot), kAck);
  EXPECT_EQ(d.Disk().Contents("\\D.BIN"), file);
  EXPECT_EQ(Counters().blocksRefused, std::size(cases));
}

TEST_F(Uploads, PartOfABlockIsDroppedAfterASecondAndTheBlockAskedForAgain) {
  const Bytes file = Pattern(200);
  ASSERT_EQ(Start("\\P.BIN", file), kNak);
  const Bytes block = Block(1, file);
  EXPECT_TRUE(d.Pc(Bytes(block.begin(), block.begin() + 70)).empty());
  EXPECT_TRUE(d.Wait(UploadReceiver::kBlockStallMs - 1).empty());
  // Exactly kBlockStallMs after the last byte of the fragment. The 70 bytes must be gone by now,
  // or the start of the resend would be read as the rest of the old block.
  EXPECT_EQ(d.Wait(1), kNak);
  EXPECT_EQ(d.Pc(block), kAck);
  SendBlocks(file, 2, 2);
  EXPECT_EQ(d.Pc(kEot), kAck);
  EXPECT_EQ(d.Disk().Contents("\\P.BIN"), file);
}

TEST_F(Uploads, NoiseBetweenBlocksIsIgnored) {
  const Bytes file = Pattern(300);
  ASSERT_EQ(Start("\\N.BIN", file), kNak);
  // The fixed seed gives the same noise in every run, so a failure can be repeated.
  std::mt19937 random(3);
  for (size_t b = 1; b <= 3; ++b) {
    Bytes noise(30);
    for (uint8_t& x : noise) {
      do {
        // SOH, EOT and CAN are drawn again because between blocks they have a meaning: they would
        // begin a block or end the transfer.
        x = static_cast<uint8_t>(random());
      } while (x == q417::SOH || x == q417::EOT || x == q417::CAN);
    }
    EXPECT_TRUE(d.Pc(noise).empty());
    EXPECT_EQ(d.Pc(Block(static_cast<int64_t>(b), file)), kAck);
  }
  EXPECT_EQ(d.Pc(kEot), kAck);
  EXPECT_EQ(d.Disk().Contents("\\N.BIN"), file);
}

struct AbandonCase {
  const char* name;
  // After the start NAK, with blocks 1 and 2 of a 5-block file taken; what the device answers
  // the last step with.
  Bytes (*finish)(RequestDriver& d, const Bytes& file);
  // Empty where the device should say nothing: after the PC's own CAN, and when it gives up on a
  // silent PC.
  Bytes lastAnswer;
};

TEST(UploadAbandon, AbandonedUploadLeavesTheOldFileAndNoPartOfTheNewOne) {
  const AbandonCase cases[] = {
      {"CAN from the PC", [](RequestDriver& d, const Bytes&) { return d.Pc(kCan); }, {}},
      {"EOT before the whole file", [](RequestDriver& d, const Bytes&) { return d.Pc(kEot); }, kCan},
      {"a block out of order", [](RequestDriver& d, const Bytes& file) { return d.Pc(Block(4, file)); }, kCan},
      {"a block beyond the announced size",
       [](RequestDriver& d, const Bytes& file) {
         // 600 bytes are four full blocks and 88 bytes, so block 5 completes the file and only the
         // EOT is still due.
         for (int64_t b = 3; b <= 5; ++b) d.Pc(Block(b, file));
         // Block 6 starts at byte 640, past the end of file. Block needs a start within its data,
         // since its unsigned subtraction would wrap otherwise, so the file is lengthened to 728
         // bytes first.
         return d.Pc(Block(6, Cat(file, Pattern(128))));
       },
       kCan},
      {"a silent PC", [](RequestDriver& d, const Bytes&) { return d.Wait(Device::kTransferSilenceMs); }, {}},
  };
  for (const AbandonCase& c : cases) {
    SCOPED_TRACE(c.name);
    RequestDriver d;
    ASSERT_EQ(d.Disk().AddFile("\\OLD.BIN", Data("old"), kTestDate, kTestTime), kOk);
    // The dump taken before the request is compared with one at the end, so a changed old file and
    // a leftover of the new one both show.
    const std::string before = Dump(d.Disk());
    const Bytes file = Pattern(600);
    ASSERT_EQ(d.Ask(q417::OP_UPLOAD, 0, UploadPayload("\\OLD.BIN", 600, kOldTime, kOldDate, 0x20)).status, kOk);
    ASSERT_EQ(d.Pc(kAck), kNak);
    ASSERT_EQ(d.Pc(Block(1, file)), kAck);
    // Two blocks are taken first, so that each ending has received data to throw away.
    ASSERT_EQ(d.Pc(Block(2, file)), kAck);
    EXPECT_EQ(c.finish(d, file), c.lastAnswer);
    EXPECT_EQ(d.h.device.Counters().transfer.abandoned, 1u);
    EXPECT_FALSE(d.h.device.Transferring());
    EXPECT_EQ(Dump(d.Disk()), before);
    // What the PC may still send is no block to the device any more, but it recovers.
    d.Wait(PacketCollector::kStallMs);
    EXPECT_EQ(d.Send(q417::OP_RESET, 0).status, kOk);
  }
}

struct RefusedUpload {
  const char* name;
  Bytes payload;
  uint16_t status;
};

TEST(UploadChecks, RefusedUploadStartsNothingAndChangesNothing) {
  auto upload = [](const std::string& name, int32_t size) {
    return UploadPayload(name, size, kOldTime, kOldDate, 0x20);
  };
  Bytes cut = upload("\\X.BIN", 1);
  // Drops the last byte of the description, the attributes.
  cut.pop_back();
  Bytes nul = upload("\\X.BIN", 1);
  // The name starts at offset 2, after its length, so offset 3 is the X behind the backslash.
  nul[3] = 0;
  Bytes lengthTooLong = upload("\\X.BIN", 1);
  // The name now claims at least 64 bytes, while the whole payload has 2 + 6 + 9 = 17.
  lengthTooLong[0] = 0x40;
  // Each payload has one thing wrong. The long name is 5 + 59 = 64 bytes, and the size of 70000 is
  // more than the whole disk of 65536 bytes, while the 10 bytes of the other cases would fit.
  const RefusedUpload cases[] = {
      {"read-only target", upload("\\RO.TXT", 10), kAccessDenied},
      {"directory", upload("\\SUB", 10), kAccessDenied},
      {"the current directory", upload(".", 10), kAccessDenied},
      {"missing directory", upload("\\NODIR\\X.BIN", 10), kPathNotFound},
      {"not an 8.3 name", upload("\\TOOLONGNAME.BIN", 10), kPathNotFound},
      {"wildcard", upload("\\*.BIN", 10), kPathNotFound},
      {"empty name", upload("", 10), kPathNotFound},
      {"name of 64 bytes", upload("\\SUB\\" + std::string(59, 'A'), 10), kPathNotFound},
      {"negative size", upload("\\X.BIN", -1), kInvalidData},
      {"no room", upload("\\X.BIN", 70000), kDiskFull},
      {"payload cut short", cut, kInvalidData},
      {"name length beyond the payload", lengthTooLong, kInvalidData},
      {"NUL in the name", nul, kInvalidData},
      {"no payload", {}, kInvalidData},
      {"other drive", upload("B:\\X.BIN", 10), kInvalidDrive},
  };
  for (const RefusedUpload& c : cases) {
    SCOPED_TRACE(c.name);
    DeviceOptions small;
    small.diskBytes = 64 * 1024;
    // A fresh device and disk for each case, so that one refusal cannot influence the next.
    RequestDriver d(small);
    ASSERT_EQ(d.Disk().AddFile("\\RO.TXT", Data("ro"), kTestDate, kTestTime, attribute::kReadOnly), kOk);
    ASSERT_EQ(d.Disk().MakeDirectory("\\SUB"), kOk);
    const std::string before = Dump(d.Disk());
    const Response r = d.Ask(q417::OP_UPLOAD, 0, c.payload);
    EXPECT_EQ(r.status, c.status);
    // A refusal is in the response already, but a transfer started by mistake would show only now,
    // as a NAK after the ACK.
    EXPECT_TRUE(d.Pc(kAck).empty()) << "no request for blocks";
    EXPECT_FALSE(d.h.device.Transferring());
    EXPECT_EQ(Dump(d.Disk()), before);
  }
}

TEST(UploadChecks, ReplacingAFileCountsTheRoomItGivesBack) {
  DeviceOptions small;
  small.diskBytes = 8 * DiskSpace::kClusterBytes;
  RequestDriver d(small);
  ASSERT_EQ(d.Disk().AddFile("\\BIG.BIN", Pattern(6 * DiskSpace::kClusterBytes), kTestDate, kTestTime), kOk);
  const int32_t sevenClusters = 7 * DiskSpace::kClusterBytes;
  // BIG.BIN holds six of the eight clusters, so at most two are free and a new file of seven
  // cannot fit.
  EXPECT_EQ(d.Ask(q417::OP_UPLOAD, 0, UploadPayload("\\NEW.BIN", sevenClusters, 0, 0, 0)).status, kDiskFull);
  // Ask left the refusal unacknowledged; this ends that exchange before the next request.
  d.Pc(kAck);
  // The same size fits here, because the six clusters of the old file count as free: 2 + 6 is
  // enough for 7.
  EXPECT_EQ(d.Ask(q417::OP_UPLOAD, 0, UploadPayload("\\BIG.BIN", sevenClusters, 0, 0, 0)).status, kOk);
  EXPECT_EQ(d.Pc(kAck), kNak);
}

TEST_F(Uploads, KnobsShapeTheDevicesAnswers) {
  const Bytes file = Pattern(500);
  d.h.device.SetFaults(With([](Faults& f) { f.nakBlock = 2; }));
  ASSERT_EQ(Start("\\K.BIN", file), kNak);
  EXPECT_EQ(d.Pc(Block(1, file)), kAck);
  // The block is intact and refused only because of the knob, which acts once: the resend passes.
  EXPECT_EQ(d.Pc(Block(2, file)), kNak);
  EXPECT_EQ(d.Pc(Block(2, file)), kAck) << "the resend is taken";
  SendBlocks(file, 3, 4);
  EXPECT_EQ(d.Pc(kEot), kAck);
  EXPECT_EQ(d.Disk().Contents("\\K.BIN"), file);

  d.h.device.SetFaults(With([](Faults& f) { f.canAtBlock = 3; }));
  ASSERT_EQ(Start("\\C.BIN", file), kNak);
  SendBlocks(file, 1, 2);
  // CAN comes in place of the answer to block 3, and the two blocks already taken are dropped with
  // it.
  EXPECT_EQ(d.Pc(Block(3, file)), kCan);
  EXPECT_FALSE(d.Disk().Stat("\\C.BIN"));

  d.h.device.SetFaults(With([](Faults& f) { f.noStartNak = true; }));
  EXPECT_TRUE(Start("\\S.BIN", file).empty());
  // Nothing was sent since the PC's ACK, so the silence limit runs from there: one millisecond
  // short of it the transfer is still open, and the next one ends it.
  EXPECT_TRUE(d.Wait(Device::kTransferSilenceMs - 1).empty());
  EXPECT_TRUE(d.h.device.Transferring());
  d.Wait(1);
  EXPECT_FALSE(d.h.device.Transferring());
  EXPECT_FALSE(d.Disk().Stat("\\S.BIN"));
  ExpectIdle();
}

TEST_F(Uploads, SilentAfterBlockHearsButAnswersNothingMore) {
  const Bytes file = Pattern(500);
  d.h.device.SetFaults(With([](Faults& f) { f.silentAfterBlock = 2; }));
  ASSERT_EQ(Start("\\Q.BIN", file), kNak);
  SendBlocks(file, 1, 2);
  // Block 3 is taken although no answer comes. The counter below proves it, because the resend
  // could not be a repeat otherwise.
  EXPECT_TRUE(d.Pc(Block(3, file)).empty());
  EXPECT_TRUE(d.Pc(Block(3, file), 10000).empty()) << "the PC's resend";
  EXPECT_EQ(Counters().blocksRepeated, 1u) << "heard all the same";
  EXPECT_TRUE(d.Pc(Block(4, file)).empty());
  EXPECT_TRUE(d.Pc(kEot).empty());
  EXPECT_EQ(d.Disk().Contents("\\Q.BIN"), file) << "stored, only the answer was lost";
  // The knob is still set, yet requests are answered: the silence covers only the transfer.
  ExpectIdle();
}

TEST_F(Uploads, RequestBetweenBlocksFromAPcThatGaveUpEndsTheTransferAndIsServed) {
  const Bytes file = Pattern(500);
  ASSERT_EQ(Start("\\R.BIN", file), kNak);
  SendBlocks(file, 1, 2);
  // Send accepts only an ACK and one intact response, so the device must drop the upload without a
  // CAN or NAK of its own in between.
  EXPECT_EQ(d.Send(q417::OP_VER, 0).status, kOk);
  EXPECT_FALSE(d.h.device.Transferring());
  EXPECT_FALSE(d.Disk().Stat("\\R.BIN"));
  // Noise that could begin a request holds the block behind it back for a moment at most.
  ASSERT_EQ(Start("\\R.BIN", file), kNak);
  EXPECT_TRUE(d.Pc(Cat({0x00}, Block(1, file))).empty());
  // The zero could be the first byte of a request, so the device waits for more of it. Once the
  // stall time has passed it gives up on that reading, finds the block behind the zero and
  // acknowledges it.
  EXPECT_EQ(d.Wait(PacketCollector::kStallMs), kAck);
  SendBlocks(file, 2, 4);
  EXPECT_EQ(d.Pc(kEot), kAck);
  EXPECT_EQ(d.Disk().Contents("\\R.BIN"), file);
  // Inside a block, bytes are the block's: a request there is no request.
  ASSERT_EQ(Start("\\R.BIN", file), kNak);
  const Bytes block = Block(1, file);
  const Bytes head(block.begin(), block.begin() + 40);
  EXPECT_TRUE(d.Pc(head).empty());
  // A block carries 128 data bytes and only 40 of its bytes have come, so this short packet is
  // swallowed as data: no response, no end of the transfer.
  const Bytes end = q417::FramePacket(q417::OP_END, 0, nullptr, 0);
  EXPECT_TRUE(d.Pc(end).empty());
  EXPECT_TRUE(d.h.device.Transferring());
}

TEST_F(Uploads, DiskThatRefusesTheFileAtTheEndIsAnsweredWithCan) {
  const Bytes file = Pattern(100);
  ASSERT_EQ(Start("\\LATE.BIN", file), kNak);
  SendBlocks(file, 1, 1);
  // Made read-only while the file was on its way.
  ASSERT_EQ(d.Disk().AddFile("\\LATE.BIN", Data("x"), kTestDate, kTestTime, attribute::kReadOnly), kOk);
  // The check at the request passed because the file did not exist then. Storing at the EOT checks
  // again, so the upload fails after all its blocks were acknowledged, and the read-only file
  // stays.
  EXPECT_EQ(d.Pc(kEot), kCan);
  EXPECT_EQ(d.Disk().Contents("\\LATE.BIN"), Data("x"));
  EXPECT_EQ(Counters().abandoned, 1u);
}

}  // namespace
}  // namespace vsim::test
