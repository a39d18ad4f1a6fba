// Downloads as the device carries them out: the file description, the blocks and their
// answers, the end, and every way a download can break off.
#include <gtest/gtest.h>

#include <random>

#include "emulator/reply.h"
#include "transfer_support.h"

namespace vsim::test {
namespace {

using namespace status;

// The DOS attribute bits read-only (0x01) and archive (0x20) together.
constexpr uint8_t kReadOnlyArchive = 0x21;

class Downloads : public testing::Test {
 protected:
  // A file of `size` pattern bytes at \F.BIN.
  Bytes Put(size_t size) {
    // The returned bytes let a test compute the expected blocks with Block(n, file). The file is
    // read-only, which must not hinder a download.
    Bytes file = Pattern(size);
    EXPECT_EQ(d.Disk().AddFile("\\F.BIN", file, kOldDate, kOldTime, kReadOnlyArchive), kOk);
    return file;
  }
  // The request and the PC's ACK of its response; nothing may follow the ACK by itself.
  Response Start(const std::string& path = "\\F.BIN") {
    const Response r = d.Ask(q417::OP_DOWNLOAD, 0, Text(path));
    EXPECT_TRUE(d.Pc({q417::ACK}).empty());
    return r;
  }
  // The device is back to answering requests.
  void ExpectIdle() { EXPECT_EQ(d.Send(q417::OP_RESET, 0).status, kOk); }
  void SetFaults(void (*set)(Faults&)) { d.h.device.SetFaults(With(set)); }
  // The counts run on for as long as the device lives. Exact values hold because gtest builds a
  // new fixture, and so a new device, for each test.
  const TransferCounters& Counters() { return d.h.device.Counters().transfer; }

  RequestDriver d;
};

TEST(DownloadSizes, FileGoesOutInPaddedNumberedBlocksThenEot) {
  // 300 bytes leave a partly filled last block (2 * 128 + 44), 128 fill one block exactly, and
  // 40000 push the block number past 255.
  for (size_t size : {size_t(300), size_t(0), size_t(128), size_t(40000)}) {
    SCOPED_TRACE(size);
    // A new device for each size lets the counters below be compared with absolute values.
    RequestDriver fresh;
    const Bytes file = Pattern(size);
    ASSERT_EQ(fresh.Disk().AddFile("\\F.BIN", file, kOldDate, kOldTime, kReadOnlyArchive), kOk);
    // Lower case and no leading backslash: the name still finds \F.BIN, because the root is the
    // current directory.
    const Response r = fresh.Ask(q417::OP_DOWNLOAD, 0, Text("f.bin"));
    EXPECT_EQ(r.status, kOk);
    EXPECT_EQ(ReadDescription(r.payload),
              (FileDescription{static_cast<int32_t>(size), kOldTime, kOldDate, kReadOnlyArchive}));
    // After the ACK of the response the device waits in silence; the first NAK is what calls for
    // block 1.
    ASSERT_TRUE(fresh.Pc({q417::ACK}).empty());

    PcReceiver pc(fresh, static_cast<int32_t>(size));
    pc.Run();
    EXPECT_TRUE(pc.completed);
    EXPECT_EQ(pc.data, file);
    // The count is settled first, so that the loop below compares exactly the blocks the file
    // needs. Index i holds block i + 1, since numbering starts at 1.
    ASSERT_EQ(pc.blocks.size(), BlockCount(size));
    for (size_t i = 0; i < pc.blocks.size(); ++i)
      ASSERT_EQ(pc.blocks[i], Block(static_cast<int64_t>(i) + 1, file)) << i;
    EXPECT_EQ(pc.words.back(), "EOT");
    EXPECT_EQ(fresh.h.device.Counters().transfer.blocksSent, BlockCount(size));
    EXPECT_EQ(fresh.h.device.Counters().transfer.completed, 1u);
    EXPECT_EQ(fresh.Send(q417::OP_RESET, 0).status, kOk) << "idle again";
  }
}

TEST_F(Downloads, LastBlockIsPaddedWithSubAndNumbersWrapAfter255) {
  const Bytes file = Put(40000);
  Start();
  PcReceiver pc(d, 40000);
  pc.Run();
  ASSERT_EQ(pc.blocks.size(), 313u);
  // 40000 = 312 * 128 + 64.
  EXPECT_EQ(Bytes(pc.blocks[312].begin() + 3 + 64, pc.blocks[312].begin() + 131), Bytes(64, q417::SUB));
  // Byte 1 of a block is its number modulo 256 and byte 2 the complement of that. Index 254 is
  // block 255; block 256 therefore carries 0x00 and 0xFF, and block 257 starts over at 0x01 rather
  // than at 0x00.
  EXPECT_EQ(pc.blocks[254][1], 255);
  EXPECT_EQ(pc.blocks[255][1], 0x00) << "block 256";
  EXPECT_EQ(pc.blocks[255][2], 0xFF);
  EXPECT_EQ(pc.blocks[256][1], 0x01) << "block 257";
  EXPECT_EQ(pc.data, file);
}

TEST_F(Downloads, NakAsksForTheSameBlockOrEotAgain) {
  const Bytes file = Put(300);
  Start();
  EXPECT_EQ(d.Pc({q417::NAK}), Block(1, file));
  EXPECT_EQ(d.Pc({q417::NAK}), Block(1, file));
  EXPECT_EQ(d.Pc({q417::ACK}), Block(2, file));
  EXPECT_EQ(d.Pc({q417::NAK}), Block(2, file));
  EXPECT_EQ(d.Pc({q417::NAK}), Block(2, file));
  EXPECT_EQ(d.Pc({q417::ACK}), Block(3, file));
  EXPECT_EQ(d.Pc({q417::ACK}), Bytes{q417::EOT});
  EXPECT_EQ(d.Pc({q417::NAK}), Bytes{q417::EOT}) << "a lost EOT";
  EXPECT_TRUE(d.Pc({q417::ACK}).empty());
  // Block 1 went out twice, block 2 three times and block 3 once, which makes six sent and three
  // of them repeats. The repeated EOT is not a block and counts in neither.
  EXPECT_EQ(Counters().blocksSent, 6u);
  EXPECT_EQ(Counters().blocksResent, 3u);
  // One NAK started the blocks, three asked for repeats of blocks and one for the EOT. The four
  // ACKs answer blocks 1 to 3 and the EOT; the ACK of the response, sent in Start, is not among
  // them.
  EXPECT_EQ(Counters().naks, 5u);
  EXPECT_EQ(Counters().acks, 4u);
  ExpectIdle();
}

TEST_F(Downloads, NakBeforeTheAckResendsTheResponseAndAckThenNakStartsTheBlocks) {
  const Bytes file = Put(10);
  const Response r = d.Ask(q417::OP_DOWNLOAD, 0, Text("\\F.BIN"));
  // Until the response is acknowledged, a NAK refers to the response and not to a block.
  const Bytes response = d.Pc({q417::NAK});
  ASSERT_FALSE(response.empty());
  EXPECT_EQ(response[0], q417::OP_DOWNLOAD) << "the response again";
  // The payload sits between six header bytes and one closing byte, so the nine-byte description
  // makes a 16-byte packet.
  EXPECT_EQ(Bytes(response.begin() + 6, response.end() - 1), r.payload);
  EXPECT_TRUE(d.Pc({q417::ACK}).empty());
  EXPECT_EQ(d.Pc({q417::NAK}), Block(1, file));
}

struct RefusalCase {
  const char* name;
  Bytes payload;
  uint16_t status;
};

TEST_F(Downloads, RefusalsCarryAZeroDescriptionAndStartNothing) {
  Put(10);
  ASSERT_EQ(d.Disk().MakeDirectory("\\SUB"), kOk);
  // A file used as a directory counts as a missing path, not a missing file. A pattern or an empty
  // name fails as a path too, but a NUL inside the name is reported as invalid data.
  const RefusalCase cases[] = {
      {"missing file", Text("\\NONE.BIN"), kFileNotFound},
      {"missing directory", Text("\\NODIR\\F.BIN"), kPathNotFound},
      {"a file on the way", Text("\\F.BIN\\X"), kPathNotFound},
      {"directory", Text("\\SUB"), kAccessDenied},
      {"root", Text("\\"), kAccessDenied},
      {"pattern", Text("*.BIN"), kPathNotFound},
      {"empty name", {}, kPathNotFound},
      {"NUL in the name", {'F', 0, 'X'}, kInvalidData},
      {"other drive", Text("C:\\F.BIN"), kInvalidDrive},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Response r = d.Ask(q417::OP_DOWNLOAD, 0, c.payload);
    EXPECT_EQ(r.status, c.status);
    // The description keeps its length in a refusal: four bytes of size, two of time, two of date
    // and one of attributes, all zero.
    EXPECT_EQ(r.payload, Bytes(9, 0));
    EXPECT_TRUE(d.Pc({q417::ACK}).empty());
    // After an accepted request this NAK would bring block 1.
    EXPECT_TRUE(d.Pc({q417::NAK}).empty()) << "no transfer to start";
    ExpectIdle();
  }
  EXPECT_EQ(Counters().blocksSent, 0u);
}

TEST_F(Downloads, FileIsSentAsItWasWhenAsked) {
  const Bytes file = Pattern(200);
  // Put is not used here because it makes the file read-only, and the WriteFile below would then
  // be refused with kAccessDenied.
  ASSERT_EQ(d.Disk().AddFile("\\F.BIN", file, kOldDate, kOldTime), kOk);
  Start();
  // The replacement comes after the request but before the first NAK, so no block has gone out
  // yet. The receiver must still get the old 200 bytes, not the new 300.
  ASSERT_EQ(d.Disk().WriteFile("\\F.BIN", Pattern(300, 9), kOldDate, kOldTime, 0), kOk);
  PcReceiver pc(d, 200);
  pc.Run();
  EXPECT_EQ(pc.data, file);
}

// The knob setter is a plain function pointer, so the lambdas in the table must not capture
// anything.
struct KnobCase {
  const char* name;
  void (*set)(Faults&);
  std::vector<std::string> words;  // what the device sends, answered as the library would
  bool completed;
};

TEST(DownloadKnobs, EachKnobShapesTheBlocksOfAFiveBlockFile) {
  // 600 bytes are 4 * 128 + 88, hence five blocks. "B3!" is the damaged copy of block 3, which is
  // sent again intact. After a lost ACK the same block comes twice, and the receiver must keep its
  // data only once. In the last row block 9 is never reached, so none of the three knobs acts.
  const KnobCase cases[] = {
      {"none", [](Faults&) {}, {"B1", "B2", "B3", "B4", "B5", "EOT"}, true},
      {"lost ACK of block 2", [](Faults& f) { f.lostAckBlock = 2; }, {"B1", "B2", "B2", "B3", "B4", "B5", "EOT"}, true},
      {"lost ACK of the last block",
       [](Faults& f) { f.lostAckBlock = 5; },
       {"B1", "B2", "B3", "B4", "B5", "B5", "EOT"},
       true},
      {"corrupt block 3", [](Faults& f) { f.corruptBlock = 3; }, {"B1", "B2", "B3!", "B3", "B4", "B5", "EOT"}, true},
      {"early EOT after block 2", [](Faults& f) { f.earlyEotAfterBlock = 2; }, {"B1", "B2", "EOT"}, false},
      {"CAN at block 4", [](Faults& f) { f.canAtBlock = 4; }, {"B1", "B2", "B3", "CAN"}, false},
      {"CAN at block 1", [](Faults& f) { f.canAtBlock = 1; }, {"CAN"}, false},
      {"knobs beyond the file",
       [](Faults& f) { f.lostAckBlock = f.corruptBlock = f.canAtBlock = 9; },
       {"B1", "B2", "B3", "B4", "B5", "EOT"},
       true},
  };
  for (const KnobCase& c : cases) {
    SCOPED_TRACE(c.name);
    RequestDriver d;
    const Bytes file = Pattern(600);
    ASSERT_EQ(d.Disk().AddFile("\\F.BIN", file, kOldDate, kOldTime), kOk);
    d.h.device.SetFaults(With(c.set));
    ASSERT_EQ(d.Ask(q417::OP_DOWNLOAD, 0, Text("\\F.BIN")).status, kOk);
    ASSERT_TRUE(d.Pc({q417::ACK}).empty());
    PcReceiver pc(d, 600);
    pc.Run();
    EXPECT_EQ(pc.words, c.words);
    EXPECT_EQ(pc.completed, c.completed);
    // Transfers that break off leave the receiver with only part of the file, so there is nothing
    // to compare.
    if (c.completed) {
      EXPECT_EQ(pc.data, file);
    }
    const TransferCounters& counters = d.h.device.Counters().transfer;
    // Exactly one of the two counters moves, by one: a transfer must not be counted as both
    // finished and given up.
    EXPECT_EQ(counters.completed + counters.abandoned, 1u) << "the transfer is over";
    EXPECT_EQ(d.Send(q417::OP_RESET, 0).status, kOk) << "idle again";
  }
}

TEST(DownloadKnobs, SilentAfterBlockSendsNothingMoreUntilThePcsCan) {
  // 256 bytes are exactly two blocks, so there the silence swallows the EOT instead of block 3.
  for (size_t size : {size_t(600), size_t(256)}) {
    SCOPED_TRACE(size);
    RequestDriver d;
    const Bytes file = Pattern(size);
    ASSERT_EQ(d.Disk().AddFile("\\F.BIN", file, kOldDate, kOldTime), kOk);
    d.h.device.SetFaults(With([](Faults& f) { f.silentAfterBlock = 2; }));
    // The second run shows that the knob stays set and that the silence of the first run does not
    // leak into the next request.
    for (int run = 0; run < 2; ++run) {
      ASSERT_EQ(d.Ask(q417::OP_DOWNLOAD, 0, Text("\\F.BIN")).status, kOk);
      d.Pc({q417::ACK});
      EXPECT_EQ(d.Pc({q417::NAK}), Block(1, file));
      EXPECT_EQ(d.Pc({q417::ACK}), Block(2, file));
      // Block 3, or the EOT of a two-block file, never goes out, nor its repeats.
      EXPECT_TRUE(d.Pc({q417::ACK}).empty());
      EXPECT_TRUE(d.Pc({q417::NAK}, 10000).empty());
      // 10000 ms are still short of kTransferSilenceMs, so the transfer is alive here and it is
      // the CAN below that ends it.
      EXPECT_TRUE(d.h.device.Transferring());
      EXPECT_TRUE(d.Pc({q417::CAN}).empty());
      EXPECT_FALSE(d.h.device.Transferring());
      EXPECT_EQ(d.Send(q417::OP_RESET, 0).status, kOk) << "the device speaks again";
    }
  }
}

TEST(DownloadKnobs, BabbleAtTheStartNakStreamsZerosUntilCanOrTheNextRequest) {
  RequestDriver d;
  ASSERT_EQ(d.Disk().AddFile("\\F.BIN", Pattern(600), kOldDate, kOldTime), kOk);
  d.h.device.SetFaults(With([](Faults& f) { f.babble = Faults::Babble::kAtDownloadStart; }));
  // The knob stays set, so the second pass babbles again. In the first pass CAN stops the zeros
  // before the request; in the second the request itself has to.
  for (bool byCan : {true, false}) {
    SCOPED_TRACE(byCan);
    ASSERT_EQ(d.Ask(q417::OP_DOWNLOAD, 0, Text("\\F.BIN")).status, kOk);
    EXPECT_TRUE(d.Pc({q417::ACK}).empty());
    EXPECT_EQ(d.Pc({q417::NAK}), Bytes(Device::kBabbleChunk, 0));
    for (int i = 0; i < 100; ++i) ASSERT_EQ(d.Wait(Device::kBabbleGapMs), Bytes(Device::kBabbleChunk, 0)) << i;
    // The zeros take the place of the blocks: while they stream, no transfer is in progress.
    EXPECT_FALSE(d.h.device.Transferring());
    if (byCan) {
      d.Pc({q417::CAN});
      EXPECT_TRUE(d.Wait(1000).empty());
    }
    // A request ends it too; what was due before it still goes out ahead of the ACK.
    const Bytes reset = q417::FramePacket(q417::OP_RESET, 0, nullptr, 0);
    const Bytes answer = d.Pc(reset);
    // Zeros may come ahead of the answer, so only its last eight bytes are compared: the ACK and
    // the seven-byte response. This check keeps end() - 8 inside the vector.
    ASSERT_GE(answer.size(), 8u);
    EXPECT_EQ(Bytes(answer.end() - 8, answer.end()), Cat({q417::ACK}, {0x06, 0x00, 0x06, 0x00, 0x00, 0x00, 0xF3}));
    d.Pc({q417::ACK});
    EXPECT_TRUE(d.Wait(1000).empty());
  }
}

TEST(DownloadAbandon, RequestFromAPcThatGaveUpEndsTheTransferAndIsServed) {
  RequestDriver d;
  ASSERT_EQ(d.Disk().AddFile("\\F.BIN", Pattern(600), kOldDate, kOldTime), kOk);
  d.Ask(q417::OP_DOWNLOAD, 0, Text("\\F.BIN"));
  d.Pc({q417::ACK});
  d.Pc({q417::NAK});
  ASSERT_TRUE(d.h.device.Transferring());
  // A new client ends the link it found: the end request, at once, not 11 s later.
  const Response r = d.Ask(q417::OP_END, 0);
  EXPECT_EQ(r.status, kOk);
  EXPECT_FALSE(d.h.device.Transferring());
  EXPECT_EQ(d.h.device.Counters().transfer.abandoned, 1u);
  EXPECT_TRUE(d.Pc({q417::ACK}).empty());
  // The link is looked at only after the ACK of the end response.
  EXPECT_FALSE(d.h.device.State().linked);
}

TEST(DownloadKnobs, KnobsActInEveryTransferWhileSet) {
  RequestDriver d;
  ASSERT_EQ(d.Disk().AddFile("\\F.BIN", Pattern(300), kOldDate, kOldTime), kOk);
  d.h.device.SetFaults(With([](Faults& f) { f.lostAckBlock = 1; }));
  for (int run = 0; run < 2; ++run) {
    ASSERT_EQ(d.Ask(q417::OP_DOWNLOAD, 0, Text("\\F.BIN")).status, kOk);
    d.Pc({q417::ACK});
    PcReceiver pc(d, 300);
    pc.Run();
    EXPECT_EQ(pc.words, (std::vector<std::string>{"B1", "B1", "B2", "B3", "EOT"})) << run;
  }
}

TEST(DownloadKnobs, AnnouncedSizeReplacesTheFilesSize) {
  // The device sends the three blocks of the real 300 bytes whatever it announced. With 200 the PC
  // expects two blocks and stops at the third; with 1000 it expects eight, and the EOT comes after
  // three. Both count as abandoned.
  struct Case {
    int32_t announced;
    std::vector<std::string> words;
  } cases[] = {
      {200, {"B1", "B2", "B3"}},          // the PC breaks off at the block it did not expect
      {1000, {"B1", "B2", "B3", "EOT"}},  // and at the EOT that comes early
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.announced);
    RequestDriver d;
    ASSERT_EQ(d.Disk().AddFile("\\F.BIN", Pattern(300), kOldDate, kOldTime), kOk);
    Faults f;
    f.announcedSize = c.announced;
    d.h.device.SetFaults(f);
    const Response r = d.Ask(q417::OP_DOWNLOAD, 0, Text("\\F.BIN"));
    EXPECT_EQ(ReadDescription(r.payload).size, c.announced);
    d.Pc({q417::ACK});
    PcReceiver pc(d, c.announced);
    pc.Run();
    EXPECT_EQ(pc.words, c.words);
    EXPECT_EQ(d.h.device.Counters().transfer.abandoned, 1u);
  }
}

TEST(DownloadKnobs, NegativeSizeIsAnsweredWithCanAndNoTransferStarts) {
  RequestDriver d;
  ASSERT_EQ(d.Disk().AddFile("\\F.BIN", Pattern(300), kOldDate, kOldTime), kOk);
  Faults f;
  f.announcedSize = -1;
  d.h.device.SetFaults(f);
  const Response r = d.Ask(q417::OP_DOWNLOAD, 0, Text("\\F.BIN"));
  // The size comes first in the description; -1 in two's complement consists of 0xFF bytes only.
  EXPECT_EQ(r.payload[0], 0xFF);
  EXPECT_EQ(ReadDescription(r.payload).size, -1);
  // The library breaks off at once.
  EXPECT_TRUE(d.Pc({q417::CAN}).empty());
  // The CAN took the place of the ACK, so a later NAK finds neither a response to repeat nor a
  // block to send.
  EXPECT_TRUE(d.Pc({q417::NAK}).empty());
  EXPECT_EQ(d.Send(q417::OP_RESET, 0).status, kOk);
}

TEST(DownloadCancel, CanFromThePcAbandonsAtAnyPoint) {
  // 0 cancels after the response, before any block was asked for. 1 cancels with block 1
  // unanswered. For 3 the NAK brings block 1 and two ACKs bring blocks 2 and 3.
  for (int blocksTaken : {0, 1, 3}) {
    SCOPED_TRACE(blocksTaken);
    RequestDriver fresh;
    ASSERT_EQ(fresh.Disk().AddFile("\\F.BIN", Pattern(600), kOldDate, kOldTime), kOk);
    fresh.Ask(q417::OP_DOWNLOAD, 0, Text("\\F.BIN"));
    fresh.Pc({q417::ACK});
    if (blocksTaken > 0) fresh.Pc({q417::NAK});
    for (int i = 1; i < blocksTaken; ++i) fresh.Pc({q417::ACK});
    EXPECT_TRUE(fresh.Pc({q417::CAN}).empty());
    EXPECT_EQ(fresh.h.device.Counters().transfer.abandoned, 1u);
    EXPECT_EQ(fresh.Send(q417::OP_RESET, 0).status, kOk);
  }
}

TEST_F(Downloads, SilentPcIsGivenUpOnButItsOwnRetryAfterTenSecondsIsStillServed) {
  const Bytes file = Put(300);
  Start();
  EXPECT_EQ(d.Pc({q417::NAK}), Block(1, file));
  // The block was lost; the library asks again after its 10 s (and half a tick).
  EXPECT_EQ(d.Pc({q417::NAK}, 10500), Block(1, file));
  EXPECT_EQ(d.Pc({q417::ACK}), Block(2, file));
  // The silence is measured from the last answer, the ACK that brought block 2. Ten milliseconds
  // before the limit the transfer must still stand; the next ten reach it exactly.
  EXPECT_TRUE(d.Wait(Device::kTransferSilenceMs - 10).empty());
  EXPECT_EQ(Counters().abandoned, 0u);
  d.Wait(10);
  EXPECT_EQ(Counters().abandoned, 1u);
  EXPECT_FALSE(d.h.device.Transferring());
  ExpectIdle();
}

TEST_F(Downloads, LineNoiseNeitherDisturbsNorProlongsATransfer) {
  const Bytes file = Put(600);
  Start();
  // A fixed seed gives the same noise in each run, so a failure can be repeated. ACK, NAK and CAN
  // are drawn again, since a transfer would take them for real answers.
  std::mt19937 random(7);
  auto noise = [&random] {
    Bytes b(40);
    for (uint8_t& x : b) {
      do {
        x = static_cast<uint8_t>(random());
      } while (x == q417::ACK || x == q417::NAK || x == q417::CAN);
    }
    return b;
  };
  EXPECT_TRUE(d.Pc(noise()).empty());
  EXPECT_EQ(d.Pc({q417::NAK}), Block(1, file));
  EXPECT_TRUE(d.Pc(noise()).empty());
  EXPECT_EQ(d.Pc({q417::ACK}), Block(2, file));
  // Noise every second is no answer: the transfer still ends 11 s after the last one.
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(d.Pc(noise(), 1000).empty());
  EXPECT_EQ(Counters().abandoned, 0u);
  // The loop has used up 10000 ms; this waits for the rest of the limit, counted from the ACK
  // before the noise.
  d.Wait(Device::kTransferSilenceMs - 10000);
  EXPECT_EQ(Counters().abandoned, 1u);
}

TEST(DownloadPacing, PatienceStartsWhenTheBlockIsOutOnAPacedLine) {
  RequestDriver d;
  // How long one byte takes at the pace set on the next line; the two must be changed together.
  constexpr int64_t kByteMs = 100;
  d.h.device.SetLinePace(100);
  ASSERT_EQ(d.Disk().AddFile("\\F.BIN", Pattern(300), kOldDate, kOldTime), kOk);
  d.Ask(q417::OP_DOWNLOAD, 0, Text("\\F.BIN"));
  // The request's ACK, the 16-byte response and block 1 follow each other on the line.
  const int64_t blockOutMs = d.Now() + (1 + 16 + 132) * kByteMs;
  d.Pc({q417::ACK});
  ASSERT_EQ(d.Pc({q417::NAK}).size(), 132u);
  // Stops one millisecond short of the limit, so the two checks around the next Wait pin down the
  // exact moment of giving up.
  d.Wait(blockOutMs + Device::kTransferSilenceMs - 1 - d.Now());
  EXPECT_TRUE(d.h.device.Transferring());
  d.Wait(1);
  EXPECT_FALSE(d.h.device.Transferring());
}

}  // namespace
}  // namespace vsim::test
