#include "common/process_id.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/byte_signal.h"
#include "platform/child_process.h"

namespace q417 {
namespace {

using test::Spawn;

TEST(ProcessId, SelfIsAliveAndStable) {
  const ProcessId self = ProcessId::Self();
  EXPECT_EQ(self.pid, ::getpid());
  EXPECT_NE(self.startTime, 0u);
  EXPECT_TRUE(self.Alive());
  EXPECT_EQ(ProcessId::Of(::getpid()), self);
}

// A pid that the kernel has given to another process must not pass for the old one.
TEST(ProcessId, SamePidWithOtherStartTimeIsNotAlive) {
  ProcessId reused = ProcessId::Self();
  reused.startTime += 1;
  EXPECT_FALSE(reused.Alive());
  EXPECT_FALSE(ProcessId{}.Alive());
  EXPECT_TRUE(ProcessId{}.IsNone());
}

TEST(ProcessId, ForkedChildIsAnotherProcess) {
  const ProcessId parent = ProcessId::Self();  // cached before the fork
  test::Child forked = Spawn([&] {
    const ProcessId child = ProcessId::Self();
    return child.pid == ::getpid() && !(child == parent) && child.Alive() ? 0 : 1;
  });
  ASSERT_TRUE(forked.Started());
  EXPECT_EQ(forked.Wait(), 0);
}

// A killed child is dead as soon as it has ended, even before its parent reaps it.
TEST(ProcessId, KilledChildIsDeadAsZombieAndAfterReaping) {
  test::ByteSignal ready;
  test::Child sleeper = Spawn([&] {
    ready.Send();
    ::pause();
    return 0;
  });
  ASSERT_TRUE(sleeper.Started());
  ASSERT_EQ(ready.Receive(), 'x');
  const pid_t pid = sleeper.Pid();
  const ProcessId child = ProcessId::Of(pid);
  ASSERT_EQ(child.pid, pid);
  EXPECT_TRUE(child.Alive());

  ASSERT_TRUE(sleeper.KillAndAwaitDeath());
  EXPECT_FALSE(child.Alive()) << "zombie";
  EXPECT_EQ(sleeper.Wait(), -SIGKILL);
  EXPECT_FALSE(child.Alive()) << "reaped";
  EXPECT_TRUE(ProcessId::Of(pid).IsNone());
}

}  // namespace
}  // namespace q417
