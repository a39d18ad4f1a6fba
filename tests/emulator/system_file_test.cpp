// The system file: read in one response, written in four blocks, loaded from a host file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "emulator/device_server.h"
#include "emulator/reply.h"
#include "emulator/system_file.h"
#include "transfer_support.h"

namespace vsim::test {
namespace {

using namespace status;

// Takes a linked device through reading, writing and loading its 512-byte system file. A write
// starts with StartWrite, which sends the request, acknowledges the response and returns the start
// NAK; four blocks of 128 bytes and an EOT follow. The tests then read the file back over the link
// or look at the device's state. Received bytes stay apart from the stored file until the EOT, so
// a write that breaks off must leave the earlier contents. The loading tests need no link, only a
// host file.
const Bytes kAck = {q417::ACK}, kNak = {q417::NAK}, kCan = {q417::CAN}, kEot = {q417::EOT};

Bytes Sys(const SystemFile& file) { return Bytes(file.begin(), file.end()); }

class SystemFileRequests : public testing::Test {
 protected:
  Bytes Read() {
    const Response r = d.Send(q417::OP_GSYSFILE, 0);
    EXPECT_EQ(r.status, kOk);
    return r.payload;
  }
  // The write request and the PC's ACK of its response; what the device sent after the ACK.
  Bytes StartWrite() {
    // Ask, not Send: Send would acknowledge the response itself and drop the start NAK that the
    // tests compare.
    EXPECT_EQ(d.Ask(q417::OP_SSYSFILE, 0).status, kOk);
    return d.Pc(kAck);
  }
  RequestDriver d;
  const Bytes written = Pattern(512, 3);
};

TEST_F(SystemFileRequests, DefaultIsTheTitleThenErasedFlash) {
  const Bytes file = Read();
  ASSERT_EQ(file.size(), 512u);
  // The title has 18 characters; 14 zeros fill it up to 32 bytes and 480 bytes of 0xFF make up the
  // 512.
  EXPECT_EQ(std::string(file.begin(), file.begin() + 18), "TAMRIX SYSTEM FILE");
  EXPECT_EQ(Bytes(file.begin() + 18, file.begin() + 32), Bytes(14, 0));
  EXPECT_EQ(Bytes(file.begin() + 32, file.end()), Bytes(480, 0xFF));
}

TEST_F(SystemFileRequests, FourBlocksAndEotReplaceTheFile) {
  ASSERT_EQ(StartWrite(), kNak);
  for (int b = 1; b <= 4; ++b) {
    ASSERT_EQ(d.Pc(Block(b, written)), kAck) << b;
    EXPECT_NE(Sys(d.h.device.State().sysFile), written) << "not before the EOT";
  }
  EXPECT_EQ(d.Pc(kEot), kAck);
  EXPECT_EQ(Read(), written);
  EXPECT_EQ(Sys(d.h.device.State().sysFile), written);
}

TEST_F(SystemFileRequests, ResentAndRefusedBlocksAreTakenOnce) {
  d.h.device.SetFaults(With([](Faults& f) { f.nakBlock = 3; }));
  ASSERT_EQ(StartWrite(), kNak);
  EXPECT_EQ(d.Pc(Block(1, written)), kAck);
  EXPECT_EQ(d.Pc(Block(1, written)), kAck) << "repeat";
  EXPECT_EQ(d.Pc(Block(2, written)), kAck);
  // The knob refuses block 3 once, though it is intact; the same block sent again is taken.
  EXPECT_EQ(d.Pc(Block(3, written)), kNak);
  EXPECT_EQ(d.Pc(Block(3, written)), kAck);
  EXPECT_EQ(d.Pc(Block(4, written)), kAck);
  EXPECT_EQ(d.Pc(kEot), kAck);
  EXPECT_EQ(Read(), written);
}

TEST_F(SystemFileRequests, AnythingButFourBlocksLeavesTheFileAsItWas) {
  const Bytes before = Read();
  // EOT after three blocks.
  ASSERT_EQ(StartWrite(), kNak);
  for (int b = 1; b <= 3; ++b) ASSERT_EQ(d.Pc(Block(b, written)), kAck);
  // Three blocks are 384 of the 512 bytes, so the EOT comes too early and is answered with CAN.
  EXPECT_EQ(d.Pc(kEot), kCan);
  EXPECT_EQ(Read(), before);
  // A fifth block.
  const Bytes longer = Pattern(640, 3);
  ASSERT_EQ(StartWrite(), kNak);
  for (int b = 1; b <= 4; ++b) ASSERT_EQ(d.Pc(Block(b, longer)), kAck);
  // 640 bytes make five blocks. The first four already fill the file, so the fifth ends the write
  // even though no EOT came.
  EXPECT_EQ(d.Pc(Block(5, longer)), kCan);
  EXPECT_EQ(Read(), before);
  // CAN instead of the answer to block 2.
  d.h.device.SetFaults(With([](Faults& f) { f.canAtBlock = 2; }));
  ASSERT_EQ(StartWrite(), kNak);
  EXPECT_EQ(d.Pc(Block(1, written)), kAck);
  EXPECT_EQ(d.Pc(Block(2, written)), kCan);
  EXPECT_EQ(Read(), before);
  // No start request: the PC's blocks never come, and the device gives up.
  d.h.device.SetFaults(With([](Faults& f) { f.noStartNak = true; }));
  EXPECT_TRUE(StartWrite().empty());
  d.Wait(Device::kTransferSilenceMs);
  EXPECT_FALSE(d.h.device.Transferring());
  EXPECT_EQ(Read(), before);
}

TEST_F(SystemFileRequests, PayloadWhereNoneBelongsIsInvalidData) {
  EXPECT_EQ(d.Send(q417::OP_GSYSFILE, 0, {1}).status, kInvalidData);
  // The ACK is left to the test, because a transfer wrongly started would show itself only by a
  // NAK after it.
  EXPECT_EQ(d.Ask(q417::OP_SSYSFILE, 0, {1}).status, kInvalidData);
  EXPECT_TRUE(d.Pc(kAck).empty());
}

class SystemFileLoad : public testing::Test {
 protected:
  void SetUp() override { path = testing::TempDir() + "vsim-sys-" + std::to_string(getpid()); }
  void TearDown() override { std::filesystem::remove(path); }
  void Write(const Bytes& b) {
    // The temporary stream truncates the old file and is closed at the end of the statement, so
    // the loader sees exactly these bytes, even none.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<long>(b.size()));
  }
  std::string path;
};

TEST_F(SystemFileLoad, ExactlyFiveHundredTwelveBytesOrAClearError) {
  const Bytes file = Pattern(512, 11);
  Write(file);
  DeviceOptions options;
  options.sysFilePath = path;
  Device device(options);
  EXPECT_EQ(device.SetupError(), "");
  EXPECT_EQ(Sys(device.State().sysFile), file);

  // Empty, one byte to either side of 512, and far too long.
  for (size_t size : {size_t(0), size_t(511), size_t(513), size_t(4096)}) {
    SCOPED_TRACE(size);
    Write(Pattern(size));
    SystemFile loaded = DefaultSystemFile();
    std::string error;
    EXPECT_FALSE(LoadSystemFile(path, loaded, &error));
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_NE(error.find("512"), std::string::npos) << error;
    EXPECT_EQ(loaded, DefaultSystemFile()) << "untouched";
  }
  SystemFile loaded{};
  std::string error;
  EXPECT_FALSE(LoadSystemFile(path + ".missing", loaded, &error));
  EXPECT_NE(error.find("No such file"), std::string::npos) << error;

  ServerOptions server;
  // A server must refuse to start on a bad path instead of running with the default file.
  server.device.sysFilePath = path + ".missing";
  DeviceServer refused(server);
  EXPECT_FALSE(refused.Start());
  EXPECT_NE(refused.Error().find(".missing"), std::string::npos) << refused.Error();
}

}  // namespace
}  // namespace vsim::test
