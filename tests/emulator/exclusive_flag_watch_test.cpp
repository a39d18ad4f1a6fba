// The exclusive flag that a PC program sets on the pseudo-terminal: kept while its setter lives,
// cleared once the setter is gone, as a real tty forgets it at the last close.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "emulator/device_server.h"
#include "emulator/exclusive_flag_watch.h"
#include "emulator/terminal.h"
#include "platform/byte_signal.h"
#include "platform/child_process.h"

namespace vsim::test {
namespace {

using Clock = std::chrono::steady_clock;
using q417::test::ByteSignal;
using q417::test::Child;
using q417::test::Spawn;

int OpenSlave(const std::string& path) { return open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC); }

int Exclusive(int fd) {
  int on = -1;
  return ioctl(fd, TIOCGEXCL, &on) == 0 ? on : -1;
}

// A PC program holding the port as the library does: flock first, then TIOCEXCL. It lives
// until it is killed. `other`, a descriptor of the test's, is closed in it: an inherited copy
// would keep its close from being reported.
Child StartHolder(const std::string& path, int other = -1) {
  ByteSignal ready;
  Child holder = Spawn([&] {
    if (other >= 0) close(other);
    const int fd = OpenSlave(path);
    const bool ok = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 && ioctl(fd, TIOCEXCL) == 0;
    ready.Send(ok ? 'h' : 'f');
    for (;;) pause();
    return 0;
  });
  if (ready.Receive() != 'h') return Child();
  return holder;
}

bool ClosureReported(const ExclusiveFlagWatch& watch) {
  pollfd p{watch.Fd(), POLLIN, 0};
  return poll(&p, 1, 2000) == 1;
}

class ExclusiveFlagWatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(OpenPseudoTerminal(m_pty, &error)) << error;
    ASSERT_TRUE(m_watch.Start(m_pty.slave, m_pty.slavePath, &error)) << error;
  }
  void TearDown() override {
    m_watch.Stop();
    CloseDescriptor(m_pty.slave);
    CloseDescriptor(m_pty.master);
  }
  // Runs every check still planned, at the planned times.
  void RunPlannedChecks() {
    while (const auto at = m_watch.NextCheckUs()) m_watch.OnTime(*at);
  }

  PseudoTerminal m_pty;
  ExclusiveFlagWatch m_watch;
};

TEST_F(ExclusiveFlagWatchTest, KeepsTheFlagOfALiveHolderAndClearsItOnceTheHolderIsKilled) {
  // Opened before the flag goes up: an unprivileged test could not open it afterwards.
  int bystander = OpenSlave(m_pty.slavePath);
  ASSERT_GE(bystander, 0);
  Child holder = StartHolder(m_pty.slavePath, bystander);
  ASSERT_TRUE(holder.Started());
  ASSERT_EQ(Exclusive(m_pty.slave), 1);

  // Another descriptor closes while the holder lives: its flag stays, through every recheck.
  CloseDescriptor(bystander);
  ASSERT_TRUE(ClosureReported(m_watch));
  m_watch.OnClosed(0);
  EXPECT_TRUE(m_watch.NextCheckUs().has_value()) << "a lock still held is looked at again";
  RunPlannedChecks();
  EXPECT_EQ(Exclusive(m_pty.slave), 1);
  EXPECT_EQ(m_watch.Cleared(), 0u);

  // Killed: no TIOCNXCL ran, but its lock went with it.
  ASSERT_TRUE(holder.KillAndAwaitDeath());
  EXPECT_EQ(holder.Wait(), -SIGKILL);
  ASSERT_TRUE(ClosureReported(m_watch));
  m_watch.OnClosed(1'000'000);
  EXPECT_EQ(Exclusive(m_pty.slave), 0);
  EXPECT_EQ(m_watch.Cleared(), 1u);
  EXPECT_FALSE(m_watch.NextCheckUs().has_value());
  const int next = OpenSlave(m_pty.slavePath);
  EXPECT_GE(next, 0) << "a new PC program is kept out";
  if (next >= 0) close(next);
}

// The close of a killed process is reported before its lock is gone; the rechecks catch the
// lock's going. Played here by a holder that is killed only after the close was reported.
TEST_F(ExclusiveFlagWatchTest, ARecheckClearsTheFlagWhenTheLockGoesAfterTheCloseWasReported) {
  int bystander = OpenSlave(m_pty.slavePath);
  ASSERT_GE(bystander, 0);
  Child holder = StartHolder(m_pty.slavePath, bystander);
  ASSERT_TRUE(holder.Started());
  CloseDescriptor(bystander);
  ASSERT_TRUE(ClosureReported(m_watch));
  m_watch.OnClosed(0);
  ASSERT_EQ(Exclusive(m_pty.slave), 1);
  const auto recheck = m_watch.NextCheckUs();
  ASSERT_TRUE(recheck.has_value());
  m_watch.OnTime(*recheck - 1);
  EXPECT_EQ(m_watch.NextCheckUs(), recheck) << "nothing happens before its time";

  ASSERT_TRUE(holder.KillAndAwaitDeath());
  holder.Wait();
  m_watch.OnTime(*recheck);
  EXPECT_EQ(Exclusive(m_pty.slave), 0);
  EXPECT_EQ(m_watch.Cleared(), 1u);
}

// A flag without a lock is the library's flag only while its setter is gone; a holder that
// closes properly clears its own flag, and nothing is left to do.
TEST_F(ExclusiveFlagWatchTest, AHolderThatClosedItsPortLeavesNothingToClear) {
  const int fd = OpenSlave(m_pty.slavePath);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
  ASSERT_EQ(ioctl(fd, TIOCEXCL), 0);
  ioctl(fd, TIOCNXCL);
  flock(fd, LOCK_UN);
  close(fd);
  ASSERT_TRUE(ClosureReported(m_watch));
  m_watch.OnClosed(0);
  EXPECT_EQ(m_watch.Cleared(), 0u);
  EXPECT_FALSE(m_watch.NextCheckUs().has_value());
}

// The device itself, end to end: a PC program killed while it held the port does not keep
// the next one out.
TEST(DeviceServerExclusive, APortHeldByAKilledProgramIsFreeForTheNext) {
  ServerOptions options;
  options.device.greetIntervalMs = 40;
  DeviceServer server(options);
  ASSERT_TRUE(server.Start()) << server.Error();
  const int observer = OpenSlave(server.SlavePath());
  ASSERT_GE(observer, 0);
  Child holder = StartHolder(server.SlavePath());
  ASSERT_TRUE(holder.Started());
  ASSERT_EQ(Exclusive(observer), 1);
  ASSERT_TRUE(holder.KillAndAwaitDeath());
  holder.Wait();

  const auto deadline = Clock::now() + std::chrono::seconds(2);
  while (Exclusive(observer) == 1 && Clock::now() < deadline) usleep(1000);
  EXPECT_EQ(Exclusive(observer), 0);
  const int next = OpenSlave(server.SlavePath());
  EXPECT_GE(next, 0);
  if (next >= 0) close(next);
  close(observer);
}

}  // namespace
}  // namespace vsim::test
