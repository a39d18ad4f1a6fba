// The device served over a real pseudo-terminal, talked to the way the library does.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "device_harness.h"
#include "emulator/device_server.h"
#include "transfer_support.h"

namespace vsim::test {
namespace {

using Clock = std::chrono::steady_clock;

// The PC's end of the line: raw, as the library sets it up.
class PcPort {
 public:
  // O_NOCTTY keeps the test process from taking the line as its controlling terminal, and
  // O_NONBLOCK makes a read on an empty line return at once. When the open fails m_fd stays
  // negative, so Open() is false and the destructor closes nothing.
  explicit PcPort(const std::string& path) {
    m_fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (m_fd < 0) return;
    termios tio{};
    tcgetattr(m_fd, &tio);
    // A fresh terminal turns CR into LF on input and holds bytes back until a line is complete.
    // With that left on, CR LF would never match and a lone ACK would not be delivered.
    cfmakeraw(&tio);
    tcsetattr(m_fd, TCSANOW, &tio);
  }
  // Takes over a descriptor that is already open: the destructor closes it, so the caller must
  // not. The terminal settings are left as they are.
  explicit PcPort(int fd) : m_fd(fd) {}
  ~PcPort() {
    if (m_fd >= 0) close(m_fd);
  }
  // A copy would close the same descriptor a second time.
  PcPort(const PcPort&) = delete;
  PcPort& operator=(const PcPort&) = delete;

  bool Open() const { return m_fd >= 0; }
  int Fd() const { return m_fd; }
  void Write(const Bytes& bytes) {
    ASSERT_EQ(write(m_fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // Reads until the bytes so far end with tail, or the time is up; returns what came.
  Bytes ReadUntil(const Bytes& tail, int timeoutMs = 2000) {
    Bytes got;
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < end) {
      if (got.size() >= tail.size() && std::equal(tail.begin(), tail.end(), got.end() - static_cast<long>(tail.size())))
        break;
      pollfd p{m_fd, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0 || !(p.revents & POLLIN)) continue;
      uint8_t buffer[256];
      const ssize_t n = read(m_fd, buffer, sizeof buffer);
      if (n > 0) got.insert(got.end(), buffer, buffer + n);
    }
    return got;
  }
  bool EndsWith(const Bytes& got, const Bytes& tail) {
    return got.size() >= tail.size() &&
           std::equal(tail.begin(), tail.end(), got.end() - static_cast<long>(tail.size()));
  }

 private:
  int m_fd = -1;
};

// Most tests first wait for a greeting. At 40 ms between greetings, the 2000 ms default of
// ReadUntil leaves room for many of them.
ServerOptions Quick() {
  ServerOptions options;
  options.device.greetIntervalMs = 40;
  return options;
}

// The end of a greeting; seeing it tells a test that the device is up and talking.
const Bytes kCrLf = {q417::CR, q417::LF};
// The bytes add up to 0xFF: 0x06 + 0x04 + 0xF5.
const Bytes kReset = {0x06, 0x00, 0x04, 0x00, 0xF5};
// A leading ACK, then a packet whose bytes again add up to 0xFF: 0x06 + 0x06 + 0xF3.
const Bytes kResetAnswer = {0x06, 0x06, 0x00, 0x06, 0x00, 0x00, 0x00, 0xF3};

TEST(DeviceServer, NegotiatesAndAnswersOverAPseudoTerminal) {
  DeviceServer server(Quick());
  ASSERT_TRUE(server.Start()) << server.Error();
  PcPort pc(server.SlavePath());
  ASSERT_TRUE(pc.Open());

  ASSERT_TRUE(pc.EndsWith(pc.ReadUntil(kCrLf), kCrLf));
  pc.Write(Answer());
  // Greeting bytes may come ahead of the ACK, so only the tail is checked.
  ASSERT_TRUE(pc.EndsWith(pc.ReadUntil({q417::ACK}), {q417::ACK}));
  pc.Write(kReset);
  // Compared whole: once the handshake is done, a stray greeting byte before the answer would fail
  // here.
  EXPECT_EQ(pc.ReadUntil(kResetAnswer), kResetAnswer);
  pc.Write({q417::ACK});

  // Give the thread a moment to take the ACK, then look at what it saw.
  const auto deadline = Clock::now() + std::chrono::seconds(2);
  while (server.Counters().acks == 0 && Clock::now() < deadline) usleep(5000);
  // One copy serves both checks, so they look at the same moment.
  const DeviceCounters counters = server.Counters();
  EXPECT_EQ(counters.requests[q417::OP_RESET], 1u);
  EXPECT_EQ(counters.acks, 1u);
  // The log holds what the PC sent, in order, with the handshake and the closing ACK included.
  EXPECT_EQ(server.ReceivedLog(), Cat(Cat(Answer(), kReset), {q417::ACK}));
}

TEST(DeviceServer, KeepsServingWhenThePcClosesAndReopensThePort) {
  DeviceServer server(Quick());
  ASSERT_TRUE(server.Start()) << server.Error();
  {
    PcPort pc(server.SlavePath());
    ASSERT_TRUE(pc.EndsWith(pc.ReadUntil(kCrLf), kCrLf));
  }
  // 100 ms spans two greeting intervals with nobody holding the port open.
  usleep(100000);  // greetings into an unread line must not hurt
  PcPort again(server.SlavePath());
  ASSERT_TRUE(again.Open());
  // Drops what piled up while the port was closed, so that the match below needs bytes that arrive
  // after the flush.
  tcflush(again.Fd(), TCIFLUSH);
  EXPECT_TRUE(again.EndsWith(again.ReadUntil(kCrLf), kCrLf));
}

TEST(DeviceServer, FaultsSetWhileRunningTakeEffect) {
  DeviceServer server(Quick());
  ASSERT_TRUE(server.Start()) << server.Error();
  PcPort pc(server.SlavePath());
  // No handshake comes first, so greetings may be mixed into the input and only tails are compared
  // in this test.
  server.UpdateFaults([](Faults& f) { f.canRequests = true; });
  EXPECT_TRUE(server.GetFaults().canRequests);
  pc.Write(kReset);
  EXPECT_TRUE(pc.EndsWith(pc.ReadUntil({q417::CAN}), {q417::CAN}));
  // A default Faults replaces the whole set, which clears canRequests, and the same request is
  // then answered normally.
  server.SetFaults({});
  pc.Write(kReset);
  EXPECT_TRUE(pc.EndsWith(pc.ReadUntil(kResetAnswer), kResetAnswer));
}

TEST(DeviceServer, HangupLooksLikeAVanishedDeviceToThePc) {
  DeviceServer server(Quick());
  ASSERT_TRUE(server.Start()) << server.Error();
  PcPort pc(server.SlavePath());
  ASSERT_TRUE(pc.EndsWith(pc.ReadUntil(kCrLf), kCrLf));
  server.Hangup();

  pollfd p{pc.Fd(), POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 1000), 1);
  // poll reports POLLHUP even though only POLLIN was asked for, and POLLIN may be set beside it.
  EXPECT_TRUE(p.revents & POLLHUP);
  uint8_t buffer[256];
  ssize_t n;
  // Greetings already on their way may still be read first.
  while ((n = read(pc.Fd(), buffer, sizeof buffer)) > 0) {
  }
  // Linux gives EIO on a slave whose master is gone, and end of file is accepted as well. EAGAIN
  // would mean a line that is merely quiet, and fails.
  EXPECT_TRUE(n == 0 || errno == EIO) << n << " " << errno;
}

TEST(DeviceServer, PublishesTheLinkAndWithdrawsItOnStop) {
  // The process id keeps test runs going on at the same time out of each other's directory.
  const std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / ("vsim-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string link = (dir / "vantrel").string();
  // A link left by an earlier run is replaced.
  ASSERT_EQ(symlink("/nonexistent", link.c_str()), 0);

  ServerOptions options = Quick();
  options.linkPath = link;
  {
    DeviceServer server(options);
    ASSERT_TRUE(server.Start()) << server.Error();
    EXPECT_EQ(std::filesystem::read_symlink(link).string(), server.SlavePath());
    PcPort pc(link);
    EXPECT_TRUE(pc.EndsWith(pc.ReadUntil(kCrLf), kCrLf));
  }
  // The server was destroyed at the end of the scope above. symlink_status does not follow the
  // link, so a dangling link left behind would still be found; a plain exists() on the path would
  // miss it.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
  std::filesystem::remove_all(dir);
}

TEST(DeviceServer, RefusesToReplaceAFileWithItsLink) {
  const std::filesystem::path dir =
      std::filesystem::path(testing::TempDir()) / ("vsim-file-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "precious").string();
  {
    FILE* f = fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs("keep", f);
    fclose(f);
  }

  ServerOptions options = Quick();
  options.linkPath = path;
  DeviceServer server(options);
  EXPECT_FALSE(server.Start());
  EXPECT_NE(server.Error().find("not a symbolic link"), std::string::npos) << server.Error();
  EXPECT_TRUE(std::filesystem::is_regular_file(path));
  EXPECT_EQ(std::filesystem::file_size(path), 4u);
  std::filesystem::remove_all(dir);
}

TEST(DeviceServer, ServesAGivenTty) {
  // Our own pseudo-terminal stands in for a serial port: the device gets the slave, the test
  // plays the PC on the master.
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(master, 0);
  // The slave can be opened only after grantpt and unlockpt, so both come before the server
  // starts.
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  char name[128];
  ASSERT_EQ(ptsname_r(master, name, sizeof name), 0);
  // pc owns the master from here on. Being declared before the server it is destroyed after it, so
  // the line stays up until the server is gone.
  PcPort pc(master);

  ServerOptions options = Quick();
  options.ttyPath = name;
  DeviceServer server(options);
  ASSERT_TRUE(server.Start()) << server.Error();
  EXPECT_EQ(server.SlavePath(), name);
  ASSERT_TRUE(pc.EndsWith(pc.ReadUntil(kCrLf), kCrLf));
  pc.Write(Answer());
  EXPECT_TRUE(pc.EndsWith(pc.ReadUntil({q417::ACK}), {q417::ACK}));
}

TEST(DeviceServer, MissingTtyIsReported) {
  ServerOptions options = Quick();
  options.ttyPath = "/nonexistent/tty";
  DeviceServer server(options);
  EXPECT_FALSE(server.Start());
  EXPECT_NE(server.Error().find("/nonexistent/tty"), std::string::npos) << server.Error();
}

TEST(DeviceServer, PacedOutputTakesItsLineTime) {
  ServerOptions options = Quick();
  // Ten bits on the line for each byte: 10 / 1200 s is 8.3 ms.
  options.paceBaud = 1200;  // 8.3 ms a byte
  DeviceServer server(options);
  ASSERT_TRUE(server.Start()) << server.Error();
  PcPort pc(server.SlavePath());
  // Catch the start of a greeting, then time the rest of it.
  tcflush(pc.Fd(), TCIFLUSH);
  // Reading to the end of one greeting first makes the 'T' awaited next belong to a greeting
  // caught from its start.
  pc.ReadUntil(kCrLf);
  const Bytes first = pc.ReadUntil({'T'}, 2000);
  ASSERT_FALSE(first.empty());
  const auto start = Clock::now();
  const Bytes rest = pc.ReadUntil(kCrLf);
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  ASSERT_TRUE(pc.EndsWith(rest, kCrLf));
  // 15 bytes at 1200 baud take 125 ms; unpaced they come in one read.
  EXPECT_GE(elapsed, 100) << rest.size();
}

TEST(DeviceServer, PacedDownloadBlocksTakeTheirLineTime) {
  ServerOptions options = Quick();
  // At ten bits a byte, 275 ms is 132 bytes. The 100-byte file fits in one block, so EOT follows
  // block 1 directly.
  options.paceBaud = 4800;  // 2.1 ms a byte: a block takes 275 ms
  DeviceServer server(options);
  ASSERT_TRUE(server.Start()) << server.Error();
  const Bytes file = Pattern(100);
  server.WithDevice([&file](Device& d) { d.State().disk.AddFile("\\F.BIN", file, 0, 0); });
  PcPort pc(server.SlavePath());
  ASSERT_TRUE(pc.EndsWith(pc.ReadUntil(kCrLf), kCrLf));
  pc.Write(Answer());
  ASSERT_TRUE(pc.EndsWith(pc.ReadUntil({q417::ACK}), {q417::ACK}));

  const Bytes name = Text("\\F.BIN");
  pc.Write(q417::FramePacket(q417::OP_DOWNLOAD, 0, name.data(), name.size()));
  // The third byte is the file size, 100, and the last the archive attribute. The zeros agree with
  // the zero date and time given to AddFile.
  const Bytes description = {0x00, 0x00, 100, 0, 0, 0, 0, 0, 0, 0, attribute::kArchive};
  const Bytes response =
      Cat({q417::ACK}, q417::FramePacket(q417::OP_DOWNLOAD, 0, description.data(), description.size()));
  ASSERT_TRUE(pc.EndsWith(pc.ReadUntil(response), response));
  // The ACK accepts the response and the NAK asks for the first block, so the clock starts right
  // after them.
  pc.Write({q417::ACK, q417::NAK});
  const auto start = Clock::now();
  const Bytes block = Block(1, file);
  ASSERT_TRUE(pc.EndsWith(pc.ReadUntil(block), block));
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  // 220 ms is four fifths of the nominal 275 ms, which leaves slack for timing jitter.
  EXPECT_GE(elapsed, 220);
  pc.Write({q417::ACK});
  EXPECT_EQ(pc.ReadUntil({q417::EOT}), Bytes{q417::EOT});
  pc.Write({q417::ACK});
  // The completion is counted only once the server has taken the last ACK, so the test polls for
  // it for up to two seconds.
  const auto deadline = Clock::now() + std::chrono::seconds(2);
  while (server.Counters().transfer.completed == 0 && Clock::now() < deadline) usleep(5000);
  EXPECT_EQ(server.Counters().transfer.completed, 1u);
}

}  // namespace
}  // namespace vsim::test
