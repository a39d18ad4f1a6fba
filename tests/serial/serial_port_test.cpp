// The driver over a real pseudo-terminal; the test holds the master side as the device.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "link/serial_port.h"
#include "temp_folder.h"

namespace q417 {
namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int32_t kTestPort = 9;  // COM9, pointed at the pseudo-terminal

class PtyPort : public ::testing::Test {
 protected:
  void SetUp() override {
    m_master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(m_master, 0);
    ASSERT_EQ(grantpt(m_master), 0);
    ASSERT_EQ(unlockpt(m_master), 0);
    char name[128] = {};
    ASSERT_EQ(ptsname_r(m_master, name, sizeof name), 0);
    m_slavePath = name;
    setenv("VANTREL_COM9", name, 1);
  }

  void TearDown() override {
    unsetenv("VANTREL_COM9");
    CloseMaster();
  }

  static PortSettings Settings(int32_t baudCode = 5) { return ConfigurePort(kTestPort, baudCode); }

  void CloseMaster() {
    if (m_master >= 0) close(m_master);
    m_master = -1;
  }

  void WriteMaster(const Bytes& bytes) {
    ASSERT_EQ(write(m_master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // What reaches the device within `limit`, up to `want` bytes. In packet mode the flush
  // reports that come in between are collected in m_flushes.
  Bytes ReadMaster(size_t want, milliseconds limit = milliseconds(1000)) {
    Bytes got;
    const auto deadline = Clock::now() + limit;
    while (got.size() < want) {
      const auto left = std::chrono::ceil<milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) break;
      pollfd p{m_master, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left)) <= 0) break;
      uint8_t buffer[4096];
      const size_t room = std::min(sizeof buffer - 1, want - got.size()) + (m_packetMode ? 1 : 0);
      const ssize_t n = read(m_master, buffer, room);
      if (n <= 0) break;  // EIO once the port side is closed and drained
      if (!m_packetMode) {
        got.insert(got.end(), buffer, buffer + n);
      } else if (buffer[0] == TIOCPKT_DATA) {
        got.insert(got.end(), buffer + 1, buffer + n);
      } else {
        m_flushes |= buffer[0] & (TIOCPKT_FLUSHREAD | TIOCPKT_FLUSHWRITE);
      }
    }
    return got;
  }

  // The device gets exactly `expected`, and nothing after it.
  void ExpectDeviceGets(const Bytes& expected) {
    EXPECT_EQ(ReadMaster(expected.size()), expected);
    EXPECT_EQ(ReadMaster(1, milliseconds(20)), Bytes{});
  }

  // From here on the master learns of every flush of the port's queues.
  void EnablePacketMode() {
    int on = 1;
    ASSERT_EQ(ioctl(m_master, TIOCPKT, &on), 0);
    m_packetMode = true;
  }

  // Puts cooked settings on the tty, as another program might have left them.
  void LeaveCookedSettings() {
    const int fd = OpenSlave();
    ASSERT_GE(fd, 0);
    termios t{};
    ASSERT_EQ(tcgetattr(fd, &t), 0);
    t.c_iflag |= ICRNL | IXON | IXOFF | IXANY | ISTRIP;
    t.c_oflag |= OPOST | ONLCR;
    t.c_lflag |= ICANON | ECHO | ISIG | IEXTEN;
    t.c_cflag = (t.c_cflag & ~CSIZE) | CS7 | PARENB | CSTOPB;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 5;
    ASSERT_EQ(tcsetattr(fd, TCSANOW, &t), 0);
    close(fd);
  }

  // Waits until the port side has `count` bytes ready to read.
  static bool WaitForInput(const SerialPort& port, int count) {
    const auto deadline = Clock::now() + milliseconds(1000);
    while (Clock::now() < deadline) {
      int ready = 0;
      if (ioctl(port.Fd(), FIONREAD, &ready) == 0 && ready >= count) return true;
      poll(nullptr, 0, 1);
    }
    return false;
  }

  // Opens the tty the way a program without locking would.
  int OpenSlave() const { return open(m_slavePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK); }

  static int Exclusive(int fd) {
    int exclusive = -1;
    return ioctl(fd, TIOCGEXCL, &exclusive) == 0 ? exclusive : -1;
  }

  int m_master = -1;
  std::string m_slavePath;
  bool m_packetMode = false;
  int m_flushes = 0;
};

TEST(SerialPortOpen, RefusesWhatIsNotATerminalAndChangesNothing) {
  std::string fileName = q417::testing::TempPattern("q417-serial");
  const int file = mkstemp(fileName.data());
  ASSERT_GE(file, 0);
  const std::string content = "keep me\n";
  ASSERT_EQ(write(file, content.data(), content.size()), static_cast<ssize_t>(content.size()));
  close(file);

  struct Case {
    const char* what;
    int32_t port;
    const char* path;
  };
  const Case cases[] = {
      {"missing device", kTestPort, "/nonexistent/ttyQ9"},
      {"regular file", kTestPort, fileName.c_str()},
      {"directory", kTestPort, "/tmp"},
      {"COM0", 256, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.path) setenv("VANTREL_COM9", c.path, 1);
    SerialPort port;
    EXPECT_FALSE(port.OpenPort(ConfigurePort(c.port, 5)));
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(port.ReadPort(nullptr, 0), -1);
    port.WritePortByte(0x06);  // a closed port takes writes without effect
  }
  unsetenv("VANTREL_COM9");

  struct stat st {};
  ASSERT_EQ(stat(fileName.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, static_cast<off_t>(content.size()));
  char back[64] = {};
  const int again = open(fileName.c_str(), O_RDONLY);
  EXPECT_EQ(read(again, back, sizeof back), static_cast<ssize_t>(content.size()));
  close(again);
  EXPECT_EQ(std::string(back), content);
  unlink(fileName.c_str());
}

TEST_F(PtyPort, OpensPlainInRawModeAtTheCodedSpeed) {
  struct Case {
    int32_t baudCode;
    speed_t speed;
  };
  const Case cases[] = {{3, B38400}, {4, B19200}, {5, B9600}, {6, B4800}, {10, B300}, {0, B9600}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.baudCode);
    LeaveCookedSettings();
    SerialPort port;
    ASSERT_TRUE(port.OpenPort(Settings(c.baudCode)));
    // No modem lines on a pseudo-terminal: no probe, no adapter.
    EXPECT_EQ(port.Mode(), LineMode::LINE_PLAIN);
    termios t{};
    ASSERT_EQ(tcgetattr(port.Fd(), &t), 0);
    EXPECT_EQ(cfgetospeed(&t), c.speed);
    EXPECT_EQ(cfgetispeed(&t), c.speed);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF | IXANY | ICRNL | INLCR | IGNCR | ISTRIP), 0u);
    EXPECT_EQ(t.c_cflag & (CSIZE | PARENB | CSTOPB), static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
    EXPECT_EQ(t.c_cc[VMIN], 0);
    EXPECT_EQ(t.c_cc[VTIME], 0);
    EXPECT_EQ(Exclusive(port.Fd()), 1);
    // Nothing but protocol bytes may reach the device: opening sent none.
    EXPECT_TRUE(ReadMaster(1, milliseconds(30)).empty());
  }
}

TEST_F(PtyPort, ControlBytesPassUntouchedBothWays) {
  const Bytes control = {0x0D, 0x0A, 0x11, 0x13, 0x03, 0x00, 0x1A, 0x7F, 0xFF};
  LeaveCookedSettings();
  SerialPort port;
  ASSERT_TRUE(port.OpenPort(Settings()));

  WriteMaster(control);
  ASSERT_TRUE(WaitForInput(port, static_cast<int>(control.size())));
  uint8_t buffer[64] = {};
  ASSERT_EQ(port.ReadPort(buffer, sizeof buffer), static_cast<long>(control.size()));
  EXPECT_EQ(Bytes(buffer, buffer + control.size()), control);

  port.WritePort(control.data(), control.size());
  ExpectDeviceGets(control);
}

TEST_F(PtyPort, HeldExclusivelyWhileOpen) {
  SerialPort first;
  ASSERT_TRUE(first.OpenPort(Settings()));

  SerialPort second;
  EXPECT_FALSE(second.OpenPort(Settings()));
  EXPECT_FALSE(second.IsOpen());

  // A program that opens the path itself: refused by TIOCEXCL, or (root) by the lock.
  const int other = OpenSlave();
  if (other < 0) {
    EXPECT_EQ(errno, EBUSY);
  } else {
    EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(errno, EWOULDBLOCK);
    close(other);
  }

  // The refused attempts left the holder's line alone.
  first.WritePortByte(0x05);
  ExpectDeviceGets({0x05});

  first.ClosePort();
  EXPECT_TRUE(second.OpenPort(Settings()));
}

// A pseudo-terminal keeps the exclusive flag of a holder that was killed until its far end
// clears it a moment later; an open in that moment waits for it instead of failing. Only an
// unprivileged user is stopped by the flag at all.
TEST_F(PtyPort, AnExclusiveFlagClearedAMomentLaterIsWaitedFor) {
  const int leftover = OpenSlave();
  ASSERT_GE(leftover, 0);
  ASSERT_EQ(ioctl(leftover, TIOCEXCL), 0);
  std::thread farEnd([leftover] {
    std::this_thread::sleep_for(milliseconds(60));
    ioctl(leftover, TIOCNXCL);
  });
  SerialPort port;
  EXPECT_TRUE(port.OpenPort(Settings()));
  farEnd.join();
  port.ClosePort();
  close(leftover);
}

TEST_F(PtyPort, RefusedWhileAnotherProgramHoldsTheLock) {
  const int holder = OpenSlave();
  ASSERT_GE(holder, 0);
  ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
  termios before{};
  ASSERT_EQ(tcgetattr(holder, &before), 0);

  SerialPort port;
  EXPECT_FALSE(port.OpenPort(Settings()));

  // Neither the line settings nor the exclusive flag of the holder's tty were touched.
  termios after{};
  ASSERT_EQ(tcgetattr(holder, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  EXPECT_EQ(Exclusive(holder), 0);
  EXPECT_TRUE(ReadMaster(1, milliseconds(30)).empty());
  close(holder);

  EXPECT_TRUE(port.OpenPort(Settings()));
}

TEST_F(PtyPort, ReadTakesOnlyWhatArrivedAtMostOneChunk) {
  SerialPort port;
  ASSERT_TRUE(port.OpenPort(Settings()));
  Bytes sent(300);
  for (size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<uint8_t>(i * 7);
  WriteMaster(sent);
  ASSERT_TRUE(WaitForInput(port, 300));

  Bytes got;
  uint8_t buffer[1000];
  for (const auto& [max, expected] : {std::pair<size_t, long>{1000, 132}, {1000, 132}, {10, 10}, {1000, 26}}) {
    const long n = port.ReadPort(buffer, max);
    ASSERT_EQ(n, expected) << "max " << max;
    got.insert(got.end(), buffer, buffer + n);
  }
  EXPECT_EQ(got, sent);

  const auto start = Clock::now();
  EXPECT_EQ(port.ReadPort(buffer, sizeof buffer), 0);
  EXPECT_LT(Clock::now() - start, milliseconds(50));
  EXPECT_EQ(port.ReadPort(buffer, 0), 0);
}

TEST_F(PtyPort, OpeningDropsStaleInputButNotWhatTheLastOwnerWrote) {
  // The last owner's final ACK, still unread by the device when the port is opened again:
  // on a pseudo-terminal an output flush at the open would destroy it, and the device would
  // stay linked.
  {
    SerialPort last;
    ASSERT_TRUE(last.OpenPort(Settings()));
    last.WritePortByte(0x06);
    last.ClosePort();
  }
  WriteMaster({0x15, 0x15, 0x15});  // left over from before the open
  EnablePacketMode();
  SerialPort port;
  ASSERT_TRUE(port.OpenPort(Settings()));
  ExpectDeviceGets({0x06});
  EXPECT_EQ(m_flushes, TIOCPKT_FLUSHREAD);
  uint8_t buffer[16];
  EXPECT_EQ(port.ReadPort(buffer, sizeof buffer), 0);

  WriteMaster({0x06});
  ASSERT_TRUE(WaitForInput(port, 1));
  EXPECT_EQ(port.ReadPort(buffer, sizeof buffer), 1);
  EXPECT_EQ(buffer[0], 0x06);
}

TEST_F(PtyPort, PurgeInputDropsOnlyWhatHadArrived) {
  SerialPort port;
  ASSERT_TRUE(port.OpenPort(Settings()));
  WriteMaster({1, 2, 3, 4});
  ASSERT_TRUE(WaitForInput(port, 4));
  port.PurgeInput();
  uint8_t buffer[16];
  EXPECT_EQ(port.ReadPort(buffer, sizeof buffer), 0);

  WriteMaster({9});
  ASSERT_TRUE(WaitForInput(port, 1));
  EXPECT_EQ(port.ReadPort(buffer, sizeof buffer), 1);
  EXPECT_EQ(buffer[0], 9);
}

TEST_F(PtyPort, ReadReportsTheOtherEndGone) {
  SerialPort port;
  ASSERT_TRUE(port.OpenPort(Settings()));
  uint8_t buffer[16];
  EXPECT_EQ(port.ReadPort(buffer, sizeof buffer), 0);
  CloseMaster();
  EXPECT_EQ(port.ReadPort(buffer, sizeof buffer), -1);
  port.ClosePort();
  EXPECT_FALSE(port.IsOpen());
}

TEST_F(PtyPort, WritesNeverDiscardEarlierBytes) {
  SerialPort port;
  ASSERT_TRUE(port.OpenPort(Settings()));
  EnablePacketMode();
  Bytes block(132);
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(0x80 + i);
  const Bytes packet = {0x10, 0x20, 0x30};

  // The device has read none of it yet when the next writes come.
  port.WriteBlock(block.data(), block.size());
  port.WritePort(packet.data(), packet.size());
  port.WritePortByte(0x06);

  Bytes expected = block;
  expected.insert(expected.end(), packet.begin(), packet.end());
  expected.push_back(0x06);
  ExpectDeviceGets(expected);
  EXPECT_EQ(m_flushes, 0);
}

TEST_F(PtyPort, WriteToADeviceThatStopsReadingGivesUp) {
  SerialPort port;
  ASSERT_TRUE(port.OpenPort(Settings()));
  // Far more than the pseudo-terminal buffers while the device reads nothing.
  Bytes flood(1 << 20);
  for (size_t i = 0; i < flood.size(); ++i) flood[i] = static_cast<uint8_t>(i % 251);
  const auto start = Clock::now();
  port.WritePort(flood.data(), flood.size());
  EXPECT_LT(Clock::now() - start, milliseconds(3500));

  // What did go out is the start of the write, unharmed.
  const Bytes got = ReadMaster(4096, milliseconds(300));
  ASSERT_EQ(got.size(), 4096u);
  EXPECT_TRUE(std::equal(got.begin(), got.end(), flood.begin()));
}

TEST_F(PtyPort, WriteWaitsForASlowDevice) {
  SerialPort port;
  ASSERT_TRUE(port.OpenPort(Settings()));
  // More than the pseudo-terminal buffers: the write has to wait for the device to read.
  Bytes data(256 * 1024);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i % 253);
  Bytes got;
  std::thread device([&] {
    std::this_thread::sleep_for(milliseconds(100));
    got = ReadMaster(data.size(), milliseconds(1500));
  });
  port.WritePort(data.data(), data.size());
  device.join();
  EXPECT_EQ(got.size(), data.size());
  EXPECT_TRUE(got == data);
}

TEST_F(PtyPort, ByteWrittenJustBeforeCloseStillArrives) {
  SerialPort port;
  ASSERT_TRUE(port.OpenPort(Settings()));
  EnablePacketMode();
  port.WritePortByte(0x18);
  port.ClosePort();
  EXPECT_FALSE(port.IsOpen());
  ExpectDeviceGets({0x18});
  // Closing threw away unread input, never unsent output.
  EXPECT_EQ(m_flushes, TIOCPKT_FLUSHREAD);

  port.ClosePort();  // a second close is harmless
  uint8_t buffer[4];
  EXPECT_EQ(port.ReadPort(buffer, sizeof buffer), -1);

  // Closing gave the tty back: not exclusive, not locked, and the port opens again.
  const int other = OpenSlave();
  ASSERT_GE(other, 0);
  EXPECT_EQ(Exclusive(other), 0);
  EXPECT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
  close(other);
  EXPECT_TRUE(port.OpenPort(Settings()));
}

TEST_F(PtyPort, DestructorClosesThePort) {
  {
    SerialPort port;
    ASSERT_TRUE(port.OpenPort(Settings()));
    port.WritePortByte(0x04);
  }
  ExpectDeviceGets({0x04});
  SerialPort again;
  EXPECT_TRUE(again.OpenPort(Settings()));
}

}  // namespace
}  // namespace q417
