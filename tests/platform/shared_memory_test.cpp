/*
 * Runs SharedMemory against real objects, in /dev/shm and in a private temporary folder, and
 * checks when an object is created, opened, refused or replaced. The fixture picks the place and a
 * name for the running test, and its Open passes both on, so parent and child processes meet on
 * one object. Objects that SharedMemory would not make itself are planted first, through MakeRaw
 * or plain system calls. Children report through their exit code, since a gtest failure recorded
 * in a child does not reach the parent. Tests that loop over cases clear the name between rounds.
 */
#include "platform/shared_memory.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/byte_signal.h"
#include "platform/child_process.h"
#include "platform/shared_place.h"
#include "temp_folder.h"

namespace q417 {
namespace {

using namespace std::chrono_literals;
using Outcome = SharedMemory::Outcome;
using test::Spawn;

constexpr uint32_t kLayout = 7;
constexpr uint32_t kFilled = 0xC0FFEE;

// Mapped by several processes at once, so it holds plain integers and a mutex, and no pointers,
// which would mean nothing in another process.
struct TestRecord {
  uint32_t filled = 0;  // kFilled once the initialiser ran
  uint32_t inits = 0;   // how often an initialiser ran on this record
  // Written by the tests themselves, to show that two mappings reach the same memory.
  uint32_t opens = 0;
  RobustMutex mutex;
};

// Builds the record in the mapped memory itself. The result of Init is passed on, so a mutex that
// could not be set up fails the whole creation.
bool Fill(void* place) {
  auto* record = new (place) TestRecord;
  record->filled = kFilled;
  record->inits = 1;
  return record->mutex.Init();
}

// For opens that must find an existing object or be refused. In a child the recorded failure stays
// in the child, but false also keeps Open from reporting success, which the exit code then shows.
bool MustNotRun(void*) {
  ADD_FAILURE() << "initialiser ran on an existing object";
  return false;
}

// Every case runs in both places an object can live in.
enum class Where { kPosixMemory, kRuntimeFolder };

class SharedMemoryTest : public ::testing::TestWithParam<Where> {
 protected:
  // For kPosixMemory nothing is done here: m_place already starts as that place and m_folder stays
  // empty, which TearDown reads as no folder to delete.
  void SetUp() override {
    if (GetParam() == Where::kRuntimeFolder) {
      std::string pattern = q417::testing::TempPattern("q417-runtime");  // mkdtemp makes it 0700
      ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
      m_folder = pattern;
      m_place = SharedPlace::Folder(m_folder);
    }
  }
  void TearDown() override {
    // The object goes first, because rmdir takes only an empty folder. This also clears up after a
    // test that stopped at an ASSERT.
    m_place.Remove(m_name);
    if (!m_folder.empty()) ::rmdir(m_folder.c_str());
  }

  // Tests that expect no usable record pass a short wait, so that they don't sit out the default
  // one.
  Outcome Open(SharedMemory& memory, std::size_t size, uint32_t layout, const SharedMemory::Initialiser& initialise,
               std::chrono::milliseconds wait = SharedMemory::kReadyWait) {
    return memory.Open(m_place, m_name, size, layout, initialise, wait);
  }

  // Makes the object as someone else might have: not through SharedMemory.
  int MakeRaw(mode_t mode, off_t size) {
    // The caller owns the returned descriptor and closes it. O_EXCL makes a leftover object of the
    // same name show up as a failure instead of being reused.
    const int fd = m_place.Open(m_name, O_RDWR | O_CREAT | O_EXCL, mode);
    EXPECT_GE(fd, 0);
    // The mode given at creation is cut by the umask: 0666 under 022 would become 0644. Setting it
    // again gives exactly the mode asked for.
    EXPECT_EQ(::fchmod(fd, mode), 0);
    EXPECT_EQ(::ftruncate(fd, size), 0);
    return fd;
  }

  struct stat Stat() {
    struct stat st {};
    // lstat looks at the name itself and does not follow a link. If the name is gone the failure
    // is recorded and the zeroed struct is returned.
    EXPECT_EQ(::lstat(m_place.PathOf(m_name).c_str(), &st), 0) << "object is gone";
    return st;
  }

  static std::string TestName() {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // The name of a parameterised test holds a slash before its parameter, and an object name must
    // be a single path component.
    std::replace(name.begin(), name.end(), '/', '-');
    return name;
  }

  // The pid keeps two runs of the test program apart, the test name keeps the cases apart. It is
  // built once with the fixture, so children use the parent's pid in it and find the same object.
  const std::string m_name = "/q417-test-shm-" + std::to_string(::getpid()) + "-" + TestName();
  std::string m_folder;
  SharedPlace m_place = SharedPlace::PosixMemory();
};

INSTANTIATE_TEST_SUITE_P(Places, SharedMemoryTest, ::testing::Values(Where::kPosixMemory, Where::kRuntimeFolder),
                         [](const ::testing::TestParamInfo<Where>& info) {
                           return info.param == Where::kPosixMemory ? "PosixMemory" : "RuntimeFolder";
                         });

TEST_P(SharedMemoryTest, CreatorInitialisesOnceAndOthersSeeTheRecord) {
  const mode_t oldMask = ::umask(0277);  // a mask that would leave the owner without write
  SharedMemory creator;
  // The outcome is kept and asserted only after the mask is restored, since a failing ASSERT
  // leaves the test at once and would pass the odd mask on to later tests.
  const Outcome created = Open(creator, sizeof(TestRecord), kLayout, Fill);
  ::umask(oldMask);
  ASSERT_EQ(created, Outcome::kCreated);
  auto* record = static_cast<TestRecord*>(creator.Record());
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->filled, kFilled);

  const struct stat st = Stat();
  // A plain create with 0600 under the mask 0277 would leave 0400, so 0600 here shows that the
  // mask had no say.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_uid, ::geteuid());

  // The child must read 41 and leaves 42, which the parent then reads through its own mapping.
  // With a private copy the parent would still see 41. Waiting for the child orders the accesses,
  // so no lock is needed.
  record->opens = 41;
  test::Child child = Spawn([&] {
    SharedMemory other;
    if (Open(other, sizeof(TestRecord), kLayout, MustNotRun) != Outcome::kOpened) return 1;
    auto* seen = static_cast<TestRecord*>(other.Record());
    if (seen->filled != kFilled || seen->opens != 41) return 2;
    seen->opens = 42;
    return 0;
  });
  ASSERT_TRUE(child.Started());
  EXPECT_EQ(child.Wait(), 0);
  EXPECT_EQ(record->opens, 42u) << "the child wrote into the same record";
}

// Another user, or a careless program, may have made the name before us. We must neither use
// such an object nor damage it.
TEST_P(SharedMemoryTest, RefusesAnObjectThatIsNotOursAlone) {
  struct Case {
    const char* what;
    mode_t mode;
    bool foreignOwner;
  };
  const Case cases[] = {
      {"world writable", 0666, false},
      {"group readable", 0640, false},
      {"other readable", 0604, false},
      {"another owner", 0600, true},
  };
  const off_t size = 64 + sizeof(TestRecord);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.foreignOwner && ::geteuid() != 0) continue;  // cannot give a file away
    const int fd = MakeRaw(c.mode, size);
    if (c.foreignOwner) {
      ASSERT_EQ(::fchown(fd, 65534, 65534), 0);
    }
    // A marker that is read back after the refusal, to show that the contents were not touched.
    ASSERT_EQ(::pwrite(fd, "planted", 7, 0), 7);

    SharedMemory memory;
    EXPECT_EQ(Open(memory, sizeof(TestRecord), kLayout, MustNotRun, 50ms), Outcome::kRefused);
    EXPECT_EQ(memory.Record(), nullptr);
    EXPECT_EQ(memory.LastRefusal().why, SharedMemory::Refusal::Why::kNotOursAlone);
    EXPECT_EQ(memory.LastRefusal().owner, c.foreignOwner ? 65534u : ::geteuid());
    EXPECT_EQ(memory.LastRefusal().mode, c.mode);

    // Only in /dev/shm: the runtime folder is 0700, so a stranger could not even reach the object
    // in it.
    if (c.foreignOwner && GetParam() == Where::kPosixMemory) {
      // A user who may not even open the other user's object learns whose it is all the same.
      test::Child stranger = Spawn([&] {
        // The group is dropped before the user, because without root's uid the process may no
        // longer change its gid. It happens in a child so that the test itself stays root.
        if (::setresgid(65533, 65533, 65533) != 0 || ::setresuid(65533, 65533, 65533) != 0) return 1;
        SharedMemory theirs;
        // The object is 0600 and belongs to 65534, so uid 65533 cannot open it. The owner has to
        // be learned without a descriptor.
        if (Open(theirs, sizeof(TestRecord), kLayout, MustNotRun, 50ms) != Outcome::kRefused) return 2;
        const auto& refusal = theirs.LastRefusal();
        return refusal.why == SharedMemory::Refusal::Why::kNotOursAlone && refusal.owner == 65534 ? 0 : 3;
      });
      ASSERT_TRUE(stranger.Started());
      EXPECT_EQ(stranger.Wait(), 0);
    }

    char seen[8] = {};
    EXPECT_EQ(::pread(fd, seen, 7, 0), 7);
    EXPECT_STREQ(seen, "planted");
    EXPECT_EQ(Stat().st_mode & 0777, c.mode);
    ::close(fd);
    m_place.Remove(m_name);
  }
}

// A FIFO would block a careless open, a link would lead elsewhere, a folder cannot be mapped.
TEST_P(SharedMemoryTest, RefusesWhatIsNotAFileAndLeavesItThere) {
  const std::string path = m_place.PathOf(m_name);
  const std::string target = path + "-target";
  const struct {
    const char* what;
    // Returns 0 on success, like the system calls it wraps. Each case brings its own removal, as a
    // folder needs rmdir and the link has a target to delete too.
    std::function<int()> plant;
    std::function<void()> remove;
  } cases[] = {
      {"a FIFO", [&] { return ::mkfifo(path.c_str(), 0600); }, [&] { ::unlink(path.c_str()); }},
      {"a folder", [&] { return ::mkdir(path.c_str(), 0700); }, [&] { ::rmdir(path.c_str()); }},
      {"a symbolic link to a file of ours",
       [&] {
         ::close(::open(target.c_str(), O_RDWR | O_CREAT, 0600));
         // The target is a regular 0600 file of ours, so the link is the only thing left to
         // refuse.
         return ::symlink(target.c_str(), path.c_str());
       },
       [&] {
         ::unlink(path.c_str());
         ::unlink(target.c_str());
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(c.plant(), 0);
    SharedMemory memory;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Open(memory, sizeof(TestRecord), kLayout, MustNotRun, 50ms), Outcome::kRefused);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_EQ(memory.LastRefusal().why, SharedMemory::Refusal::Why::kNotAFile);
    struct stat st {};
    // lstat again, so that for the link case the link itself is checked and not its target.
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << "what was planted stays";
    c.remove();
  }
}

TEST_P(SharedMemoryTest, RefusesARecordOfAnotherLayoutOrSize) {
  struct Case {
    const char* what;
    std::size_t size;
    uint32_t layout;
  };
  // Each case differs from the later open in one value only: layout 8 against 7 at equal size, or
  // 8 more bytes at equal layout.
  const Case cases[] = {
      {"another layout", sizeof(TestRecord), kLayout + 1},
      {"another size", sizeof(TestRecord) + 8, kLayout},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SharedMemory older;
    // This initialiser writes nothing, so the refusal cannot depend on what the record contains.
    ASSERT_EQ(Open(older, c.size, c.layout, [](void*) { return true; }), Outcome::kCreated);
    SharedMemory memory;
    EXPECT_EQ(Open(memory, sizeof(TestRecord), kLayout, MustNotRun, 50ms), Outcome::kRefused);
    EXPECT_EQ(memory.LastRefusal().why, SharedMemory::Refusal::Why::kOtherRecord);
    // Without this the next round would find the old object and not get kCreated.
    m_place.Remove(m_name);
  }
}

// Many processes start at once: one creates, the others wait for its record.
TEST_P(SharedMemoryTest, ConcurrentOpenersShareOneInitialisedObject) {
  constexpr int kChildren = 8;
  // Exit codes for the two good outcomes, kept clear of 1 to 3, which the children use for
  // failures.
  constexpr int kCreated = 10;
  constexpr int kOpened = 11;
  test::ByteSignal go;
  std::vector<test::Child> children;
  for (int i = 0; i < kChildren; ++i) {
    children.push_back(Spawn([&] {
      // Holds each child back until all are started, so that their opens really overlap.
      if (go.Receive() != 'x') return 1;
      SharedMemory memory;
      const Outcome outcome = Open(memory, sizeof(TestRecord), kLayout, [](void* place) {
        // Slow enough that the others find the object before it is ready.
        std::this_thread::sleep_for(20ms);
        return Fill(place);
      });
      auto* record = static_cast<TestRecord*>(memory.Record());
      if (record == nullptr || record->filled != kFilled) return 2;
      // Up to eight processes add at the same time. A plain increment could lose some, and the
      // final count of 8 would not hold.
      std::atomic_ref<uint32_t>(record->opens).fetch_add(1);
      return outcome == Outcome::kCreated ? kCreated : outcome == Outcome::kOpened ? kOpened : 3;
    }));
    ASSERT_TRUE(children.back().Started());
  }
  for (int i = 0; i < kChildren; ++i) go.Send();

  int created = 0;
  int opened = 0;
  for (test::Child& child : children) {
    const int code = child.Wait();
    created += code == kCreated;
    opened += code == kOpened;
    EXPECT_TRUE(code == kCreated || code == kOpened) << "child ended with " << code;
  }
  EXPECT_EQ(created, 1);
  EXPECT_EQ(opened, kChildren - 1);

  // Every child has ended by now, so this also shows that the object outlives the processes that
  // mapped it.
  SharedMemory memory;
  ASSERT_EQ(Open(memory, sizeof(TestRecord), kLayout, MustNotRun), Outcome::kOpened);
  auto* record = static_cast<TestRecord*>(memory.Record());
  EXPECT_EQ(record->inits, 1u);
  EXPECT_EQ(record->opens, static_cast<uint32_t>(kChildren));
}

// A creator killed between creating the name and publishing the record must not lock
// everyone out until the next boot.
TEST_P(SharedMemoryTest, ReplacesAnObjectWhoseCreatorDied) {
  struct Case {
    const char* what;
    off_t size;
  };
  const Case cases[] = {
      {"died before sizing it", 0},
      {"died before publishing", static_cast<off_t>(64 + sizeof(TestRecord))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ::close(MakeRaw(0600, c.size));
    SharedMemory memory;
    // MakeRaw takes no lock and its descriptor is closed, so nothing marks a creator at work.
    // kCreated, not kOpened, shows that Fill ran for a new record.
    EXPECT_EQ(Open(memory, sizeof(TestRecord), kLayout, Fill, 50ms), Outcome::kCreated);
    auto* record = static_cast<TestRecord*>(memory.Record());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->filled, kFilled);
    m_place.Remove(m_name);
  }
}

// A creator that is alive but slow keeps its object; the opener gives up after its wait.
TEST_P(SharedMemoryTest, GivesUpOnACreatorStillAtWork) {
  const int fd = MakeRaw(0600, 0);
  // The only difference from the unsized object of a dead creator is this lock. flock belongs to
  // the open file, not the process, so it also stands against the descriptor Open gets within this
  // same process.
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  SharedMemory memory;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Open(memory, sizeof(TestRecord), kLayout, MustNotRun, 100ms), Outcome::kFailed);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
  EXPECT_NE(Stat().st_ino, 0u) << "the creator's object stays";
  ::close(fd);
}

TEST_P(SharedMemoryTest, FailedInitialisationLeavesNoObject) {
  SharedMemory memory;
  EXPECT_EQ(Open(memory, sizeof(TestRecord), kLayout, [](void*) { return false; }), Outcome::kFailed);
  EXPECT_EQ(memory.Record(), nullptr);
  // Opened without O_CREAT, so ENOENT proves that the name itself is gone and the next opener can
  // start afresh.
  EXPECT_EQ(m_place.Open(m_name, O_RDONLY, 0), -1);
  EXPECT_EQ(errno, ENOENT);
}

TEST_P(SharedMemoryTest, RobustMutexOutlivesAHolderKilledWithIt) {
  SharedMemory memory;
  ASSERT_EQ(Open(memory, sizeof(TestRecord), kLayout, Fill), Outcome::kCreated);
  auto* record = static_cast<TestRecord*>(memory.Record());

  test::ByteSignal locked;
  test::Child holder = Spawn([&] {
    // The children use the mapping inherited from the parent, which is shared memory, so they lock
    // the very same mutex without opening the object again.
    if (record->mutex.Lock() != RobustMutex::Locking::kLocked) return 1;
    locked.Send();
    ::pause();
    return 0;
  });
  ASSERT_TRUE(holder.Started());
  ASSERT_EQ(locked.Receive(), 'x');
  ASSERT_TRUE(holder.KillAndAwaitDeath());
  EXPECT_EQ(holder.Wait(), -SIGKILL);

  // Checked in a child: a mutex that stays locked would hang the test itself.
  test::Child next = Spawn([&] {
    // kOwnerDied still means the lock was obtained, hence the Unlock. The second Lock gives
    // kLocked, so the death is reported once and the mutex is usable again.
    if (record->mutex.Lock() != RobustMutex::Locking::kOwnerDied) return 1;
    record->mutex.Unlock();
    if (record->mutex.Lock() != RobustMutex::Locking::kLocked) return 2;
    record->mutex.Unlock();
    return 0;
  });
  ASSERT_TRUE(next.Started());
  EXPECT_EQ(next.Wait(), 0);
  EXPECT_EQ(record->mutex.Lock(), RobustMutex::Locking::kLocked);
  record->mutex.Unlock();
}

}  // namespace
}  // namespace q417
