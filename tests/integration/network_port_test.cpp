// Ports on another machine: ser2net on a free loopback port in front of the emulated device's
// pseudo-terminal, once with telnet and RFC 2217 and once raw, and the library on
// rfc2217://127.0.0.1:PORT or socket://127.0.0.1:PORT.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "common/network_address.h"
#include "device_fixture.h"
#include "support/loopback_port.h"
#include "q417tov32.h"

// Runs the library's calls over TCP, with a ser2net process passing the bytes between a loopback
// port and the emulated device's pseudo-terminal. The fixture starts the device first, then
// ser2net on the device's path, and last points VANTREL_COM1 at the TCP port, so calls on port 1
// take that route. The test parameter picks both ser2net's accepter and the URL scheme, which have
// to match. The tests cover listing, binary transfers, cancelling and a connection lost in
// mid-download; the last one needs no device and checks addresses that cannot be reached.
extern char** environ;

namespace q417::testing {
namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;
constexpr int kPort = 1, kBaud = 3, kView = 30;
constexpr char kSer2net[] = "/usr/sbin/ser2net";

// 0xFF in runs, alone and beside the other telnet command bytes.
Bytes TelnetHostile(size_t n) {
  Bytes b(n);
  // Every third byte is 0xFF; of the rest, multiples of 7 give 0xFA + i % 6, and the others the
  // low byte of i * 31. So i = 7 gives 0xFB and i = 14 gives 0xFC, while i = 35 gives 0xFF right
  // before the 0xFF of i = 36, which makes a run. An 0xFF that is not doubled on a telnet link
  // would be taken for the start of a command.
  for (size_t i = 0; i < n; ++i) b[i] = i % 3 == 0 ? 0xFF : (i % 7 == 0 ? 0xFA + i % 6 : static_cast<uint8_t>(i * 31));
  return b;
}

Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const Bytes& b) {
  // The temporary stream is closed at the end of the statement, so the file is complete before a
  // call opens it.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), b.size());
}

class NetworkPorts : public DeviceFixture, public ::testing::WithParamInterface<NetworkKind> {
 protected:
  void SetUp() override {
    // Skipping returns before the base fixture is set up, which is why TearDown asks IsSkipped
    // first.
    if (access(kSer2net, X_OK) != 0) GTEST_SKIP() << "ser2net is not installed";
    DeviceFixture::SetUp();
    dir = ScratchFolder("net");
    ASSERT_FALSE(dir.empty());
    // Needs the device running, because its pseudo-terminal path goes into ser2net's
    // configuration.
    StartSer2net();
    const char* scheme = GetParam() == NetworkKind::kRfc2217 ? "rfc2217://" : "socket://";
    name = std::string(scheme) + "127.0.0.1:" + std::to_string(tcpPort);
    setenv("VANTREL_COM1", name.c_str(), 1);
  }

  void TearDown() override {
    if (!IsSkipped()) {
      DeviceFixture::TearDown();
      StopSer2net();
    }
  }

  void StartSer2net() {
    tcpPort = FreeLoopbackPort();
    ASSERT_GT(tcpPort, 0);
    const std::string config = dir + "/ser2net.yaml";
    const char* accepter = GetParam() == NetworkKind::kRfc2217 ? "telnet(rfc2217),tcp" : "tcp";
    // With chardelay off, ser2net passes serial bytes on at once and does not wait to gather more;
    // "local" makes it ignore the modem lines.
    std::ofstream(config) << "connection: &dev\n  accepter: " << accepter << ",127.0.0.1," << tcpPort
                          << "\n  connector: serialdev," << device->SlavePath() << ",38400n81,local\n"
                          << "  options:\n    chardelay: false\n";
    const std::string pidFile = dir + "/ser2net.pid";
    // -n keeps ser2net in the foreground, so the pid from posix_spawn is the server itself and
    // killing it works. -u turns off its UUCP lock files.
    const char* argv[] = {kSer2net, "-n", "-u", "-c", config.c_str(), "-P", pidFile.c_str(), nullptr};
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    ASSERT_EQ(posix_spawn(&ser2net, kSer2net, &quiet, nullptr, const_cast<char**>(argv), environ), 0);
    posix_spawn_file_actions_destroy(&quiet);
    // Listening once a connection is taken; that first one is closed before the tests begin.
    const NetworkAddress address{NetworkKind::kSocket, "127.0.0.1", std::to_string(tcpPort)};
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    int fd = -1;
    // A refused attempt returns quickly, hence the short sleep between tries; the deadline bounds
    // the whole wait.
    while (fd < 0 && Clock::now() < deadline) {
      fd = ConnectNetworkPort(address, std::chrono::milliseconds(500), nullptr);
      if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_GE(fd, 0) << "ser2net did not listen on " << tcpPort;
    close(fd);
    // By default ser2net serves one connection per port at a time, so it gets a moment to notice
    // the close before a test connects.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }

  void StopSer2net() {
    // Makes a second call harmless: the kill test stops ser2net itself and TearDown calls this
    // again. Without the check, kill(-1) would signal every process this user may signal.
    if (ser2net <= 0) return;
    kill(ser2net, SIGKILL);
    // Until it is reaped, the pid cannot be given to another process; afterwards it can, so it is
    // forgotten at once.
    waitpid(ser2net, nullptr, 0);
    ser2net = -1;
  }

  void DeviceFile(const std::string& path, const Bytes& contents) {
    device->WithDevice([&](vsim::Device& d) { d.State().disk.AddFile(path, contents, 0x5321, 0x4800, 0x20); });
  }
  std::optional<Bytes> DeviceContents(const std::string& path) {
    std::optional<Bytes> contents;
    device->WithDevice([&](vsim::Device& d) { contents = d.State().disk.Contents(path); });
    return contents;
  }

  std::string dir, name;
  int tcpPort = -1;
  pid_t ser2net = -1;
};

TEST_P(NetworkPorts, LinkListingAndVersion) {
  DeviceFile("\\A.TXT", {'a'});
  DeviceFile("\\B.TXT", {'b'});
  int32_t result = 0;
  ASSERT_EQ(u_nego(nullptr, kPort, kView, kBaud, &result), 0) << result;
  char version[8] = {};
  EXPECT_EQ(u_ver(nullptr, kPort, kView, kBaud, version, &result), 0);
  EXPECT_EQ(result, 0);
  uint8_t entries[22 * 8] = {};
  int32_t freeBytes = 0;
  // The return value is the number of entries, 2 for the two files added above; success is
  // reported separately in result.
  EXPECT_EQ(u_dir(nullptr, kPort, kView, kBaud, "\\*.*", entries, sizeof entries, &freeBytes, &result), 2);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(u_end(nullptr, kPort, kView, kBaud, &result), 0);
}

TEST_P(NetworkPorts, BinaryFileFullOf0xFFBothWays) {
  const Bytes file = TelnetHostile(40000);
  const std::string up = dir + "/up.bin", down = dir + "/down.bin";
  WriteFile(up, file);
  int32_t result = 0;
  ASSERT_EQ(u_nego(nullptr, kPort, kView, kBaud, &result), 0) << result;
  ASSERT_EQ(u_upload(nullptr, kPort, kView, kBaud, up.c_str(), "\\FF.BIN", &result), 0) << result;
  // Checked on the device before the download, so an error made on the way up cannot be undone
  // unseen by the same error on the way down.
  EXPECT_EQ(DeviceContents("\\FF.BIN"), file);
  ASSERT_EQ(u_download(nullptr, kPort, kView, kBaud, "\\FF.BIN", down.c_str(), &result), 0) << result;
  EXPECT_EQ(ReadFile(down), file);
}

TEST_P(NetworkPorts, CancelFromAnotherThreadEndsTheCall) {
  int32_t result = 0;
  ASSERT_EQ(u_nego(nullptr, kPort, kView, kBaud, &result), 0) << result;
  // Silenced only after the negotiation, so that u_ver has a link but gets no answer and is still
  // waiting when the cancel arrives.
  device->UpdateFaults([](vsim::Faults& f) { f.silent = true; });
  std::atomic<bool> started{false};
  std::thread canceller([&] {
    while (!started) std::this_thread::yield();
    while (q417_cancel() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  char version[8] = {};
  // Set before u_ver is entered, so the first cancels may find no call running; the thread repeats
  // them until one returns 0.
  started = true;
  EXPECT_EQ(u_ver(nullptr, kPort, 0, kBaud, version, &result), -1);
  canceller.join();
  EXPECT_EQ(result, -3);
  device->SetFaults({});
}

// The device paced at 38400 bit/s: a 40 000-byte download takes some 11 s.
class PacedNetworkPorts : public NetworkPorts {
 protected:
  // The pace has to be in options before the base SetUp, which starts the device.
  void SetUp() override {
    options.paceBaud = 38400;
    NetworkPorts::SetUp();
  }
};

TEST_P(PacedNetworkPorts, Ser2netKilledMidDownloadEndsItWithMinusOneAndKeepsTheOldFile) {
  DeviceFile("\\BIG.BIN", TelnetHostile(40000));
  const std::string target = dir + "/big.bin";
  const Bytes old = {'o', 'l', 'd'};
  WriteFile(target, old);
  int32_t result = 0;
  ASSERT_EQ(u_nego(nullptr, kPort, kView, kBaud, &result), 0) << result;
  // A std::thread destroyed unjoined ends the program, so no ASSERT may return between here and
  // the join.
  std::thread killer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    StopSer2net();
  });
  const auto t0 = Clock::now();
  const int32_t rc = u_download(nullptr, kPort, 0, kBaud, "\\BIG.BIN", target.c_str(), &result);
  const auto took = Clock::now() - t0;
  // StopSer2net changes the ser2net member on the other thread; joining first keeps TearDown from
  // touching it at the same time.
  killer.join();
  EXPECT_EQ(rc, -1);
  EXPECT_EQ(result, -1);
  // The whole download would take about 11 s and the kill comes after 1.5 s, so less than 6 s
  // means the lost connection ended the call.
  EXPECT_LT(took, std::chrono::seconds(6)) << "a dropped connection ends the call like a hang-up";
  EXPECT_EQ(ReadFile(target), old);
}

// GoogleTest allows only letters, digits and underscores in these names, so the URL schemes cannot
// serve.
std::string ModeName(const ::testing::TestParamInfo<NetworkKind>& info) {
  return info.param == NetworkKind::kRfc2217 ? "Rfc2217" : "Socket";
}
INSTANTIATE_TEST_SUITE_P(BothModes, NetworkPorts, ::testing::Values(NetworkKind::kRfc2217, NetworkKind::kSocket),
                         ModeName);
// A derived fixture does not inherit the instantiation of its base and needs its own.
INSTANTIATE_TEST_SUITE_P(BothModes, PacedNetworkPorts, ::testing::Values(NetworkKind::kRfc2217, NetworkKind::kSocket),
                         ModeName);

// Ports that cannot be reached fail at once with -1, whatever the mode.
TEST(NetworkPortNames, RefusedAndUnknownHostsFailAtOnceWithMinusOne) {
  // Nothing listens on a port just found free, so connecting to it is refused.
  const std::string refused = "127.0.0.1:" + std::to_string(FreeLoopbackPort());
  // The names cover a refusal in both modes, a host under .invalid, a domain reserved never to
  // resolve, and an IPv6 address whose bracket is not closed.
  for (const std::string& name : {"rfc2217://" + refused, "socket://" + refused,
                                  std::string("rfc2217://no-such-host.invalid:2000"), std::string("socket://[::1")}) {
    setenv("VANTREL_COM7", name.c_str(), 1);
    int32_t result = 0;
    const auto t0 = Clock::now();
    EXPECT_EQ(u_nego(nullptr, 7, 5, kBaud, &result), -1) << name;
    EXPECT_EQ(result, -1) << name;
    EXPECT_LT(Clock::now() - t0, std::chrono::seconds(4)) << name;
    // The line the library prints is the call's cause too, for callers that turn it off.
    char cause[256] = {};
    q417_last_pc_cause(cause, sizeof cause);
    EXPECT_NE(std::string(cause), "") << name;
  }
  const std::string refusedName = "socket://" + refused;
  setenv("VANTREL_COM7", refusedName.c_str(), 1);
  int32_t result = 0;
  u_nego(nullptr, 7, 5, kBaud, &result);
  char cause[256] = {};
  q417_last_pc_cause(cause, sizeof cause);
  // The exact wording: the address appears without its scheme.
  EXPECT_EQ(std::string(cause), "connection refused by " + refused);
  // The environment belongs to the whole process, so later tests would otherwise still see this
  // port.
  unsetenv("VANTREL_COM7");
}

}  // namespace
}  // namespace q417::testing
