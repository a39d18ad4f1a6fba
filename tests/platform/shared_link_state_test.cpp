#include "commands/shared_link_state.h"
#include "commands/shared_link_record.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

#include "platform/byte_signal.h"
#include "platform/child_process.h"
#include "platform/shared_memory.h"
#include "platform/library_messages.h"
#include "platform/shared_place.h"
#include "temp_folder.h"

namespace q417 {

// Reaches what the tests need behind the public face: an instance on the test's own object
// (Instance() is one per process, fixed at first use), the raw record, the mutex.
class SharedLinkStateTestPeer {
 public:
  // In the place the process's own instances use.
  static std::unique_ptr<SharedLinkState> Make(const std::string& name) {
    return std::unique_ptr<SharedLinkState>(new SharedLinkState(SharedPlace::ForUser(), name));
  }
  static const char* Variable() { return SharedLinkState::kObjectNameVariable; }
  static std::string ObjectName() { return SharedLinkState::ObjectName(); }
  // What the record holds, read without the liveness rule.
  struct Stored {
    int32_t busy = 0;
    int32_t takerPid = 0;
    int64_t portHandle = kNoPort;
    int32_t publisherPid = 0;
  };
  static Stored Peek(SharedLinkState& state) {
    Stored stored;
    SharedLinkState::Record* record = state.Lock();
    if (record == nullptr) return stored;
    stored = {record->busy, record->taker.pid, record->portHandle, record->publisher.pid};
    state.Unlock(record);
    return stored;
  }
  // Takes the mutex and keeps it, as a process killed inside a test-and-set would.
  static bool HoldMutex(SharedLinkState& state) { return state.Lock() != nullptr; }
};

namespace {

using Peer = SharedLinkStateTestPeer;
using Take = SharedLinkState::Take;
using test::Spawn;

constexpr int64_t kSomeHandle = 0x1234'0000'0005;

// Sets the variable for the test's life and puts the old value back.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : m_name(name) {
    if (const char* old = std::getenv(name)) m_old = old;
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedVariable() {
    if (m_old) {
      ::setenv(m_name, m_old->c_str(), 1);
    } else {
      ::unsetenv(m_name);
    }
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* m_name;
  std::optional<std::string> m_old;
};

// Every case runs with the state in /dev/shm and in a runtime folder of the user's.
enum class Where { kPosixMemory, kRuntimeFolder };

class SharedLinkStateTest : public ::testing::TestWithParam<Where> {
 protected:
  void SetUp() override {
    if (GetParam() == Where::kRuntimeFolder) {
      std::string pattern = q417::testing::TempPattern("q417-runtime");
      ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
      m_folder = pattern;
    }
    m_runtime.emplace("XDG_RUNTIME_DIR", m_folder.empty() ? nullptr : m_folder.c_str());
    m_variable.emplace(Peer::Variable(), m_name.c_str());
    if (GetParam() == Where::kPosixMemory && SharedPlace::ForUser().InFolder()) {
      GTEST_SKIP() << "this user has a session runtime folder, used without the variable too";
    }
    ASSERT_EQ(SharedPlace::ForUser().InFolder(), GetParam() == Where::kRuntimeFolder);
    m_state = Peer::Make(m_name);
  }
  void TearDown() override {
    m_state.reset();
    SharedPlace::ForUser().Remove(m_name);
    for (const std::string& name : m_alsoMade) SharedPlace::ForUser().Remove(name);
    m_variable.reset();
    m_runtime.reset();
    if (!m_folder.empty()) ::rmdir(m_folder.c_str());
  }

  static std::string TestName() {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '-');
    return name;
  }

  const std::string m_name = "/q417-test-sls-" + std::to_string(::getpid()) + "-" + TestName();
  std::string m_folder;
  std::optional<ScopedVariable> m_runtime;
  std::optional<ScopedVariable> m_variable;
  std::vector<std::string> m_alsoMade;  // further objects the test made, removed with it
  std::unique_ptr<SharedLinkState> m_state;
};

INSTANTIATE_TEST_SUITE_P(Places, SharedLinkStateTest, ::testing::Values(Where::kPosixMemory, Where::kRuntimeFolder),
                         [](const ::testing::TestParamInfo<Where>& info) {
                           return info.param == Where::kPosixMemory ? "PosixMemory" : "RuntimeFolder";
                         });

TEST_P(SharedLinkStateTest, BusyExcludesEveryOtherCallUntilCleared) {
  test::ByteSignal toChild;
  test::ByteSignal fromChild;
  test::Child holder = Spawn([&] {
    fromChild.Send(m_state->TakeBusy() == Take::kTaken ? 'T' : 'F');
    if (toChild.Receive() != 'c') return 1;
    m_state->ClearBusy();
    fromChild.Send('C');
    toChild.Receive();  // stay alive until told
    return 0;
  });
  ASSERT_TRUE(holder.Started());
  ASSERT_EQ(fromChild.Receive(), 'T');
  EXPECT_EQ(m_state->TakeBusy(), Take::kBusy) << "another process holds it";

  toChild.Send('c');
  ASSERT_EQ(fromChild.Receive(), 'C');
  EXPECT_EQ(m_state->TakeBusy(), Take::kTaken) << "cleared by its holder";
  EXPECT_EQ(m_state->TakeBusy(), Take::kBusy) << "a second call of the same process";

  test::Child other = Spawn([&] { return m_state->TakeBusy() == Take::kBusy ? 0 : 1; });
  ASSERT_TRUE(other.Started());
  EXPECT_EQ(other.Wait(), 0);

  m_state->ClearBusy();
  toChild.Send('e');
  EXPECT_EQ(holder.Wait(), 0);
  EXPECT_EQ(m_state->TakeBusy(), Take::kTaken);
}

// A process killed with SIGKILL runs no clean-up. Whatever it held must not lock out the
// rest of the system, even when it died holding the mutex itself, and even before it is reaped.
TEST_P(SharedLinkStateTest, AProcessKilledWhileHoldingDoesNotLockOthersOut) {
  enum class Held { kBusy, kPort, kBusyAndMutex };
  const struct {
    const char* what;
    Held held;
  } cases[] = {
      {"busy word", Held::kBusy},
      {"port", Held::kPort},
      {"busy word and the mutex", Held::kBusyAndMutex},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::ByteSignal ready;
    test::Child holder = Spawn([&] {
      bool ok = true;
      if (c.held == Held::kPort) {
        m_state->PublishPort(kSomeHandle);
      } else {
        ok = m_state->TakeBusy() == Take::kTaken;
      }
      if (c.held == Held::kBusyAndMutex) ok = ok && Peer::HoldMutex(*m_state);
      ready.Send(ok ? 'x' : 'f');
      ::pause();
      return 0;
    });
    ASSERT_TRUE(holder.Started());
    ASSERT_EQ(ready.Receive(), 'x');
    if (c.held == Held::kPort) {
      EXPECT_EQ(m_state->PortHandle(), kSomeHandle);
    }
    if (c.held == Held::kBusy) {
      EXPECT_EQ(m_state->TakeBusy(), Take::kBusy);
    }

    ASSERT_TRUE(holder.KillAndAwaitDeath());
    // In a child: a mutex that stayed locked would hang the test itself.
    test::Child next = Spawn([&] {
      if (m_state->PortHandle() != kNoPort) return 1;
      if (m_state->TakeBusy() != Take::kTaken) return 2;
      m_state->ClearBusy();
      return 0;
    });
    ASSERT_TRUE(next.Started());
    EXPECT_EQ(next.Wait(), 0);
    EXPECT_EQ(holder.Wait(), -SIGKILL);
  }
}

TEST_P(SharedLinkStateTest, PortOwnerIsSeenByOthersAndClearedOnlyByItself) {
  test::ByteSignal toChild;
  test::ByteSignal fromChild;
  test::Child owner = Spawn([&] {
    m_state->PublishPort(kSomeHandle);
    fromChild.Send('P');
    if (toChild.Receive() != 'c') return 1;
    m_state->ClearPort();
    fromChild.Send('C');
    toChild.Receive();
    return 0;
  });
  ASSERT_TRUE(owner.Started());
  ASSERT_EQ(fromChild.Receive(), 'P');
  EXPECT_EQ(m_state->PortHandle(), kSomeHandle);

  m_state->ClearPort();
  EXPECT_EQ(m_state->PortHandle(), kSomeHandle) << "cleared by a process that does not own it";

  toChild.Send('c');
  ASSERT_EQ(fromChild.Receive(), 'C');
  EXPECT_EQ(m_state->PortHandle(), kNoPort);

  toChild.Send('e');
  EXPECT_EQ(owner.Wait(), 0);
}

// The process-exit step gives back what the process held; without it (_exit) the record keeps
// the dead owner, who then counts as gone only through the liveness check.
TEST_P(SharedLinkStateTest, ExitOfTheOwnerReleasesPortAndBusy) {
  const struct {
    const char* what;
    bool runsExitHandlers;
  } cases[] = {{"exit", true}, {"_exit", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::Child owner = Spawn([&] {
      // A fresh process: Instance() opens the object named in the environment.
      SharedLinkState& state = SharedLinkState::Instance();
      if (state.TakeBusy() != Take::kTaken) return 1;
      state.PublishPort(SharedLinkState::MakeHandle(3));
      if (c.runsExitHandlers) std::exit(0);
      return 0;
    });
    ASSERT_TRUE(owner.Started());
    const pid_t ownerPid = owner.Pid();
    ASSERT_EQ(owner.Wait(), 0);

    const auto stored = Peer::Peek(*m_state);
    if (c.runsExitHandlers) {
      EXPECT_EQ(stored.busy, 0);
      EXPECT_EQ(stored.portHandle, kNoPort);
    } else {
      EXPECT_EQ(stored.busy, 1);
      EXPECT_EQ(stored.takerPid, ownerPid);
      EXPECT_NE(stored.portHandle, kNoPort);
      EXPECT_EQ(stored.publisherPid, ownerPid);
    }
    EXPECT_EQ(m_state->PortHandle(), kNoPort);
    EXPECT_EQ(m_state->TakeBusy(), Take::kTaken);
    m_state->ClearBusy();
  }
}

// An object made by someone else under our name is never used: every call fails instead,
// and the user is told once which object it is, whose, and the way out.
TEST_P(SharedLinkStateTest, RefusesAPlantedObjectAndSaysOnceWhoseItIs) {
  const struct {
    const char* what;
    mode_t mode;
    bool foreignOwner;
  } cases[] = {{"mode 0666", 0666, false}, {"another owner", 0600, true}};
  const SharedPlace place = SharedPlace::ForUser();
  const std::string path = place.PathOf(m_name);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.foreignOwner && ::geteuid() != 0) continue;  // cannot give a file away
    const int fd = place.Open(m_name, O_RDWR | O_CREAT | O_EXCL, c.mode);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::fchmod(fd, c.mode), 0);
    if (c.foreignOwner) {
      ASSERT_EQ(::fchown(fd, 65534, 65534), 0);
    }
    ASSERT_EQ(::ftruncate(fd, 4096), 0);

    std::string logName = q417::testing::TempPattern("q417-test-stderr");
    const int log = ::mkstemp(logName.data());
    ASSERT_GE(log, 0);
    // In a child: the notice is given once per process.
    test::Child refused = Spawn([&] {
      ::dup2(log, STDERR_FILENO);
      auto state = Peer::Make(m_name);
      if (state->TakeBusy() != Take::kFailed) return 1;
      state->PublishPort(kSomeHandle);
      if (state->PortHandle() != kNoPort) return 2;
      if (Peer::Make(m_name)->TakeBusy() != Take::kFailed) return 3;
      return 0;
    });
    ASSERT_TRUE(refused.Started());
    EXPECT_EQ(refused.Wait(), 0);
    std::string told(4096, '\0');
    told.resize(static_cast<size_t>(std::max<ssize_t>(0, ::pread(log, told.data(), told.size(), 0))));
    ::close(log);
    ::unlink(logName.c_str());
    const uid_t owner = 65534;
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(c.mode));
    EXPECT_NE(told.find(path), std::string::npos) << told;
    if (c.foreignOwner) {
      EXPECT_NE(told.find("uid " + std::to_string(owner)), std::string::npos) << told;
    } else {
      EXPECT_NE(told.find("open to other users"), std::string::npos) << told;
    }
    EXPECT_NE(told.find(mode), std::string::npos) << told;
    EXPECT_NE(told.find(Peer::Variable()), std::string::npos) << told;
    EXPECT_EQ(told.find("q417tov32:"), told.rfind("q417tov32:")) << "told more than once: " << told;
    EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 1) << told;

    // A caller that prints causes itself turns the notice off and gets the same text as the
    // refused call's cause.
    std::string quietName = q417::testing::TempPattern("q417-test-stderr");
    const int quietLog = ::mkstemp(quietName.data());
    ASSERT_GE(quietLog, 0);
    test::Child quiet = Spawn([&] {
      ::dup2(quietLog, STDERR_FILENO);
      q417::SetLibraryMessages(false);
      auto state = Peer::Make(m_name);
      if (state->TakeBusy() != Take::kFailed) return 1;
      return "q417tov32: " + state->Refusal() + "\n" == told ? 0 : 2;
    });
    ASSERT_TRUE(quiet.Started());
    EXPECT_EQ(quiet.Wait(), 0);
    struct stat quietStat {};
    EXPECT_EQ(::fstat(quietLog, &quietStat), 0);
    EXPECT_EQ(quietStat.st_size, 0) << "a quiet library wrote on stderr";
    ::close(quietLog);
    ::unlink(quietName.c_str());

    // The way out: a name of one's own.
    const std::string own = m_name + "-own";
    m_alsoMade.push_back(own);
    test::Child escaped = Spawn([&] {
      ::setenv(Peer::Variable(), own.c_str(), 1);
      return SharedLinkState::Instance().TakeBusy() == Take::kTaken ? 0 : 1;
    });
    ASSERT_TRUE(escaped.Started());
    EXPECT_EQ(escaped.Wait(), 0);

    struct stat st {};
    ASSERT_EQ(::fstat(fd, &st), 0);
    EXPECT_EQ(st.st_size, 4096) << "left as it was";
    EXPECT_EQ(st.st_mode & 0777, c.mode);
    ::close(fd);
    place.Remove(m_name);
  }
}

// Many processes make their first call at once: one object, one winner.
TEST_P(SharedLinkStateTest, ConcurrentFirstCallsMeetOnOneObject) {
  constexpr int kChildren = 8;
  m_state.reset();  // the children are the first users
  test::ByteSignal go;
  test::ByteSignal results;
  test::ByteSignal release;
  std::vector<test::Child> children;
  for (int i = 0; i < kChildren; ++i) {
    children.push_back(Spawn([&] {
      release.CloseWrite();  // so that the parent's close ends the wait
      if (go.Receive() != 'x') return 1;
      const Take take = SharedLinkState::Instance().TakeBusy();
      results.Send(take == Take::kTaken ? 'T' : take == Take::kBusy ? 'B' : 'F');
      release.Receive();  // the winner must live until everyone has tried
      return 0;
    }));
    ASSERT_TRUE(children.back().Started());
  }
  for (int i = 0; i < kChildren; ++i) go.Send();

  std::string seen;
  for (int i = 0; i < kChildren; ++i) seen += results.Receive();
  release.CloseWrite();
  for (test::Child& child : children) EXPECT_EQ(child.Wait(), 0);
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, "BBBBBBBT");
}

// The port scope: each port device has its own busy word and owner, apart from the machine's
// and from every other port's, with the same rules for owners that died.
TEST_P(SharedLinkStateTest, EachPortDeviceHasItsOwnBusyWordAndOwner) {
  const dev_t first = ::makedev(136, 7);
  const dev_t second = ::makedev(136, 8);
  for (dev_t device : {first, second}) m_alsoMade.push_back(SharedLinkState::DeviceObjectName(device));
  EXPECT_NE(SharedLinkState::DeviceObjectName(first), SharedLinkState::DeviceObjectName(second));
  EXPECT_EQ(SharedLinkState::DeviceObjectName(first).rfind(m_name, 0), 0u) << "kept apart by the same variable";
  EXPECT_EQ(&SharedLinkState::ForDevice(first), &SharedLinkState::ForDevice(first));

  test::ByteSignal ready;
  test::Child holder = Spawn([&] {
    SharedLinkState& port = SharedLinkState::ForDevice(first);
    const bool ok = port.TakeBusy() == Take::kTaken;
    port.PublishPort(kSomeHandle);
    ready.Send(ok ? 'x' : 'f');
    ::pause();
    return 0;
  });
  ASSERT_TRUE(holder.Started());
  ASSERT_EQ(ready.Receive(), 'x');

  // Checked in children: ForDevice() of this process would keep what it takes until exit.
  const auto seenByAnother = [&](dev_t device, Take expected, int64_t owner) {
    test::Child other = Spawn([&] {
      SharedLinkState& port = SharedLinkState::ForDevice(device);
      if (port.PortHandle() != owner) return 1;
      return port.TakeBusy() == expected ? 0 : 2;
    });
    return other.Started() ? other.Wait() : -1;
  };
  EXPECT_EQ(seenByAnother(first, Take::kBusy, kSomeHandle), 0) << "the same port excludes";
  EXPECT_EQ(seenByAnother(second, Take::kTaken, kNoPort), 0) << "another port is free";
  EXPECT_EQ(m_state->TakeBusy(), Take::kTaken) << "the machine's pair is another";
  m_state->ClearBusy();

  ASSERT_TRUE(holder.KillAndAwaitDeath());
  EXPECT_EQ(seenByAnother(first, Take::kTaken, kNoPort), 0) << "a dead holder holds nothing";
}

TEST(SharedLinkStateHandle, IsUniqueAcrossProcessesAndNeverNoPort) {
  const int64_t mine = SharedLinkState::MakeHandle(3);
  EXPECT_NE(mine, kNoPort);
  EXPECT_NE(SharedLinkState::MakeHandle(0), kNoPort);
  EXPECT_NE(SharedLinkState::MakeHandle(4), mine);
  EXPECT_EQ(SharedLinkState::MakeHandle(-1), kNoPort);
  test::Child child = Spawn([&] { return SharedLinkState::MakeHandle(3) != mine ? 0 : 1; });
  ASSERT_TRUE(child.Started());
  EXPECT_EQ(child.Wait(), 0);
}

TEST(SharedLinkStateName, IsPerUserUnlessTheEnvironmentNamesAnother) {
  const char* variable = Peer::Variable();
  const char* before = std::getenv(variable);
  const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
  const std::string perUser = "/q417tov32-" + std::to_string(::geteuid());
  const struct {
    const char* value;  // nullptr: unset
    std::string name;
  } cases[] = {
      {nullptr, perUser},
      {"", perUser},
      {"/mine", "/mine"},
      {"mine", "/mine"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    if (c.value) {
      ::setenv(variable, c.value, 1);
    } else {
      ::unsetenv(variable);
    }
    EXPECT_EQ(Peer::ObjectName(), c.name);
  }
  if (saved) {
    ::setenv(variable, saved->c_str(), 1);
  } else {
    ::unsetenv(variable);
  }
}

}  // namespace
}  // namespace q417
