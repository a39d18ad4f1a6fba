// Failures of the link that the PC can see the cause of: a line that hangs up, a network
// connection that drops, a listing without end, a file that changes while it is sent. Each
// ends with -1 as before, and the line on stderr says what happened.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "cli_fixture.h"
#include "link/protocol.h"
#include "support/loopback_port.h"

namespace vantrel::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Long enough that the command is surely still waiting when the line goes.
constexpr int kResponseDelayMs = 30000;

bool WaitFor(const std::function<bool()>& done, int timeoutMs = 10000) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// A raw TCP server in front of the emulated device's line, as ser2net's raw mode is: one
// connection, its bytes copied both ways, until the test drops it (closed, or reset).
class LineRelay {
 public:
  enum Drop : uint8_t { kClose = 1, kReset = 2 };

  bool Start(const std::string& ttyPath) {
    m_listening = q417::testing::BoundLoopbackSocket(true, &m_port);
    m_tty = ::open(ttyPath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (m_listening < 0 || m_tty < 0 || ::pipe2(m_wake, O_CLOEXEC) != 0) return false;
    termios t{};
    if (::tcgetattr(m_tty, &t) != 0) return false;
    ::cfmakeraw(&t);
    if (::tcsetattr(m_tty, TCSANOW, &t) != 0) return false;
    m_thread = std::thread([this] { Run(); });
    return true;
  }

  ~LineRelay() {
    DropConnection(kClose);
    if (m_thread.joinable()) m_thread.join();
    for (int fd : {m_listening, m_tty, m_wake[0], m_wake[1]})
      if (fd >= 0) ::close(fd);
  }

  std::string Name() const { return "socket://127.0.0.1:" + std::to_string(m_port); }
  std::string Address() const { return "127.0.0.1:" + std::to_string(m_port); }
  void DropConnection(Drop how) {
    if (m_wake[1] >= 0) [[maybe_unused]]
      ssize_t w = ::write(m_wake[1], &how, 1);
  }

 private:
  void Run() {
    pollfd first[2] = {{m_listening, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
    if (::poll(first, 2, -1) <= 0 || (first[1].revents & POLLIN)) return;
    const int client = ::accept4(m_listening, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) return;
    uint8_t buffer[4096];
    for (;;) {
      pollfd p[3] = {{client, POLLIN, 0}, {m_tty, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
      if (::poll(p, 3, -1) < 0) break;
      if (p[2].revents & POLLIN) {
        uint8_t how = kClose;
        [[maybe_unused]] ssize_t r = ::read(m_wake[0], &how, 1);
        if (how == kReset) {
          const linger now{1, 0};  // close() then sends RST instead of FIN
          ::setsockopt(client, SOL_SOCKET, SO_LINGER, &now, sizeof now);
        }
        break;
      }
      if (p[0].revents) {
        const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        [[maybe_unused]] ssize_t w = ::write(m_tty, buffer, static_cast<size_t>(n));
      }
      if (p[1].revents & POLLIN) {
        const ssize_t n = ::read(m_tty, buffer, sizeof buffer);
        if (n > 0) [[maybe_unused]]
          ssize_t w = ::send(client, buffer, static_cast<size_t>(n), MSG_NOSIGNAL);
      }
    }
    ::close(client);
  }

  int m_listening = -1, m_port = -1, m_tty = -1;
  int m_wake[2] = {-1, -1};
  std::thread m_thread;
};

// Changes the PC file once this many bytes came from the PC: well into the upload's first
// blocks, before the sender reads the next piece of the file.
constexpr int kChangeAfterBytes = 4000;

struct FileChange {
  std::string path;
  off_t newSize = 0;
  std::atomic<bool> armed{false};
  std::atomic<int> bytes{0};
};

class CliFailureCauses : public CliFixture {
 protected:
  void SetUp() override {
    options.trace = [change = m_change](vsim::TraceDirection direction, const uint8_t*, size_t n) {
      if (direction != vsim::TraceDirection::kFromPc || !change->armed) return;
      if (change->bytes.fetch_add(static_cast<int>(n)) + static_cast<int>(n) < kChangeAfterBytes) return;
      change->armed = false;
      ASSERT_EQ(::truncate(change->path.c_str(), change->newSize), 0);
    };
    CliFixture::SetUp();
  }

  std::shared_ptr<FileChange> m_change = std::make_shared<FileChange>();
};

TEST_F(CliFailureCauses, ALineThatHangsUpSaysSo) {
  device->UpdateFaults([](vsim::Faults& f) { f.responseDelayMs = kResponseDelayMs; });
  // Through a name of its own that goes with the line, as /dev/ttyUSB0 goes with its adapter:
  // the pty's number, free again, may be another test's by the time the link is ended.
  const std::string port = Path("port");
  ASSERT_EQ(::symlink(device->SlavePath().c_str(), port.c_str()), 0);
  CliProcess ls = Start({"--port", port, "ls"}, StartOptions{.withPort = false});
  ASSERT_TRUE(WaitFor([&] { return Requests(q417::OP_DIR) > 0; }));
  const auto start = Clock::now();
  device->Hangup();
  ::unlink(port.c_str());
  const CliRun run = ls.Wait();
  EXPECT_LT(SecondsSince(start), 5.0);
  EXPECT_EQ(run.status, 3) << run.err;
  EXPECT_EQ(run.err.rfind("vantrel: ls: result -1: Communication Error :-1: the line ", 0), 0u) << run.err;
  EXPECT_NE(run.err.find(" hung up: the device or its adapter went away\n"), std::string::npos) << run.err;
}

TEST_F(CliFailureCauses, ANetworkConnectionThatDropsSaysHow) {
  struct Case {
    LineRelay::Drop drop;
    std::string before, after;  // around the address
  };
  const Case cases[] = {{LineRelay::kClose, "", " closed the connection"},
                        {LineRelay::kReset, "the connection to ", " broke: Connection reset by peer"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.after);
    LineRelay relay;
    ASSERT_TRUE(relay.Start(device->SlavePath()));
    device->UpdateFaults([](vsim::Faults& f) { f.responseDelayMs = kResponseDelayMs; });
    const uint32_t listed = Requests(q417::OP_DIR);
    CliProcess ls = Start({"--port", relay.Name(), "ls"}, StartOptions{.withPort = false});
    ASSERT_TRUE(WaitFor([&] { return Requests(q417::OP_DIR) > listed; }));
    relay.DropConnection(c.drop);
    const CliRun run = ls.Wait();
    EXPECT_EQ(run.status, 3) << run.err;
    EXPECT_EQ(run.err,
              "vantrel: ls: result -1: Communication Error :-1: " + c.before + relay.Address() + c.after + "\n");
    // A fresh device for the next case: this one still means to answer the listing.
    device->Stop();
    device = std::make_unique<vsim::DeviceServer>(options);
    ASSERT_TRUE(device->Start()) << device->Error();
  }
}

TEST_F(CliFailureCauses, AListingWithoutEndSaysSo) {
  device->UpdateFaults([](vsim::Faults& f) {
    f.endlessListing = true;
    f.pageSize = 23;
  });
  WithDevice([](vsim::Device& d) { d.State().disk.AddFile("\\A.TXT", kHello, 0x5321, 0x4800, 0x20); });
  const CliRun run = Run({"ls"});
  EXPECT_EQ(run.status, 3) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "vantrel: ls: result -1: Communication Error :-1: the listing did not end: the device sent more than "
            "65535 entries\n");
}

TEST_F(CliFailureCauses, AnUploadWhoseFileChangesSizeSaysSo) {
  constexpr off_t kSize = 40000;
  for (const off_t changed : {off_t{1000}, off_t{kSize + 1000}}) {
    SCOPED_TRACE(changed);
    const std::string path = Path("BIG.BIN");
    WriteFile(path, std::string(kSize, 'x'));
    m_change->path = path;
    m_change->newSize = changed;
    m_change->bytes = 0;
    m_change->armed = true;
    const CliRun run = Run({"put", path});
    EXPECT_FALSE(m_change->armed) << "the file was not changed";
    EXPECT_EQ(run.status, 3) << run.err;
    EXPECT_EQ(run.err, "vantrel: put " + path + ": result -1: Communication Error :-1: reading " + path +
                           ": the file changed size while it was sent (40000 bytes announced, " +
                           std::to_string(changed) + " now)\n");
    EXPECT_FALSE(DeviceFile("\\BIG.BIN")) << "the device kept a file it refused";
  }
}

}  // namespace
}  // namespace vantrel::testing
