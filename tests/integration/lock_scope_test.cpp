// Which calls of other processes a running call or an open link keeps out: everything on the
// machine by default; with VANTREL_LOCK_SCOPE=port, only what works on the same port device,
// however it is named.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "commands/shared_link_state.h"
#include "device_fixture.h"
#include "platform/shared_place.h"
#include "q417tov32.h"
#include "temp_folder.h"

namespace q417::testing {
namespace {

using Clock = std::chrono::steady_clock;

enum class Scope { kMachineByDefault, kPort };

class LockScopes : public DeviceFixture, public ::testing::WithParamInterface<Scope> {
 protected:
  void SetUp() override {
    DeviceFixture::SetUp();
    if (HasFatalFailure()) return;
    vsim::ServerOptions options;
    options.device.greetIntervalMs = 50;
    m_second = std::make_unique<vsim::DeviceServer>(options);
    ASSERT_TRUE(m_second->Start()) << m_second->Error();
    ::setenv("VANTREL_COM2", m_second->SlavePath().c_str(), 1);
    // COM3 is COM1's device under another name.
    ::unlink(m_alias.c_str());
    ASSERT_EQ(::symlink(device->SlavePath().c_str(), m_alias.c_str()), 0);
    ::setenv("VANTREL_COM3", m_alias.c_str(), 1);
    if (GetParam() == Scope::kPort) {
      ::setenv("VANTREL_LOCK_SCOPE", "port", 1);
    } else {
      ::unsetenv("VANTREL_LOCK_SCOPE");
    }
  }

  void TearDown() override {
    ::unsetenv("VANTREL_LOCK_SCOPE");
    for (const std::string& path : {device->SlavePath(), m_second->SlavePath()}) {
      struct stat st {};
      if (::stat(path.c_str(), &st) == 0) SharedPlace::ForUser().Remove(SharedLinkState::DeviceObjectName(st.st_rdev));
    }
    m_second->Stop();
    ::unlink(m_alias.c_str());
    ::unsetenv("VANTREL_COM2");
    ::unsetenv("VANTREL_COM3");
    DeviceFixture::TearDown();
  }

  // What a call of another process on COM<port> gets.
  static std::string ResultOf(const std::string& command, int port) {
    Client client = StartClient(command, 2, port);
    const std::string line = client.ReadLine();
    client.Wait();
    return line;
  }

  // A descriptor of COM1's device to watch it by: opened before anyone holds it (an
  // unprivileged test could not open it afterwards).
  int Observe() const { return ::open(device->SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC); }
  // Waits until a call holds COM1: its exclusive flag is up (taken after the busy word, and
  // read without disturbing the holder, as a probing flock would).
  static bool HeldExclusively(int observer) {
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    for (;;) {
      int exclusive = 0;
      if (::ioctl(observer, TIOCGEXCL, &exclusive) == 0 && exclusive != 0) return true;
      if (Clock::now() >= deadline) return false;
      ::usleep(1000);
    }
  }

  // What a negotiation on the second device's port gets: refused only in the machine scope.
  std::string OtherPortExpected() const { return GetParam() == Scope::kPort ? "0" : "-6"; }

  std::unique_ptr<vsim::DeviceServer> m_second;
  const std::string m_alias = q417::testing::TempFolder() + "/q417-test-com3-" + std::to_string(::getpid());
};

INSTANTIATE_TEST_SUITE_P(Scopes, LockScopes, ::testing::Values(Scope::kMachineByDefault, Scope::kPort),
                         [](const ::testing::TestParamInfo<Scope>& info) {
                           return info.param == Scope::kPort ? "Port" : "MachineByDefault";
                         });

TEST_P(LockScopes, ACallRunningOnAPortKeepsOthersOffThatPort) {
  device->UpdateFaults([](vsim::Faults& f) { f.silent = true; });
  const int observer = Observe();
  ASSERT_GE(observer, 0);
  Client running = StartClient("nego", 0, 1);  // waits for a greeting that never comes
  ASSERT_TRUE(HeldExclusively(observer));
  ::close(observer);
  EXPECT_EQ(ResultOf("ver", 1), "-6");
  EXPECT_EQ(ResultOf("ver", 3), "-6") << "the same device under another name";
  EXPECT_EQ(ResultOf("nego", 2), OtherPortExpected());
  running.Kill();
  running.Wait();
}

TEST_P(LockScopes, AnOpenLinkOwnsItsPortAndADeadOwnerNothing) {
  Client owner = StartClient("hold-nego", 5, 1);
  ASSERT_EQ(owner.ReadLine(), "0");
  EXPECT_EQ(ResultOf("ver", 1), "-6");
  EXPECT_EQ(ResultOf("end", 3), "-6") << "the same device under another name";
  EXPECT_EQ(ResultOf("nego", 2), OtherPortExpected());
  owner.Kill();
  owner.Wait();
  // The device still thinks the dead process's link is up: ending it is anyone's right now.
  EXPECT_EQ(ResultOf("end", 1), "0");
  EXPECT_EQ(ResultOf("nego", 3), "0");
}

// One command state and one link per process: a second call of the same process is refused
// even on another port.
TEST_P(LockScopes, AProcessRunsOneCallAtATimeInEitherScope) {
  device->UpdateFaults([](vsim::Faults& f) { f.silent = true; });
  const int observer = Observe();
  ASSERT_GE(observer, 0);
  std::atomic<bool> ended{false};
  std::thread running([&ended] {
    int32_t result = 0;
    u_nego(nullptr, 1, 5, 4, &result);
    ended = true;
  });
  EXPECT_TRUE(HeldExclusively(observer));
  ::close(observer);
  int32_t result = 0;
  EXPECT_EQ(u_nego(nullptr, 2, 2, 4, &result), -1);
  EXPECT_EQ(result, -6);
  EXPECT_FALSE(ended) << "the first call was meant to be still running";
  q417_cancel();
  running.join();
}

}  // namespace
}  // namespace q417::testing
