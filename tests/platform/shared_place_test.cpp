/*
 * Checks how SharedPlace picks the folder for shared objects, how it turns an object's name into a
 * file path, and which names it rejects. The fixture gives each test a fresh private folder and
 * restores XDG_RUNTIME_DIR afterwards, because one test changes it for the whole process.
 * Candidate folders are made and removed case by case, so no state carries over between rounds.
 */
#include "platform/shared_place.h"
#include "temp_folder.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace q417 {
namespace {

class SharedPlaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* old = std::getenv("XDG_RUNTIME_DIR")) m_saved = old;
    std::string pattern = q417::testing::TempPattern("q417-place");
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    m_folder = pattern;
  }
  void TearDown() override {
    // Subfolders go first, as rmdir takes only empty folders. A name the test never made just
    // fails to be removed, which is ignored.
    for (const char* sub : {"/sub", "/variable", "/session"}) ::rmdir((m_folder + sub).c_str());
    ::rmdir(m_folder.c_str());
    // An empty optional means the variable was unset, which is not the same as set to nothing.
    if (m_saved) {
      ::setenv("XDG_RUNTIME_DIR", m_saved->c_str(), 1);
    } else {
      ::unsetenv("XDG_RUNTIME_DIR");
    }
  }
  std::string m_folder;
  std::optional<std::string> m_saved;
};

// Only a folder nobody else can create names in is better than /dev/shm: the variable's,
// else the session's, else none.
TEST_F(SharedPlaceTest, TheRuntimeFolderIsUsedOnlyWhenItIsTheUsersAlone) {
  const std::string variable = m_folder + "/variable";
  const std::string session = m_folder + "/session";
  // kOpen is 0755, where others may look but not write, and it is still passed over. kForeign is
  // 0700 with another owner, so only the ownership differs from kPrivate.
  enum State { kMissing, kPrivate, kOpen, kForeign };
  const struct {
    const char* what;
    State variableFolder;
    State sessionFolder;
    const std::string* chosen;  // nullptr: /dev/shm
  } cases[] = {
      {"the variable's", kPrivate, kPrivate, &variable},
      {"no variable: the session's", kMissing, kPrivate, &session},
      {"the variable's folder open to others", kOpen, kPrivate, &session},
      {"the variable's folder another user's", kForeign, kPrivate, &session},
      {"neither", kMissing, kMissing, nullptr},
      {"both open to others", kOpen, kOpen, nullptr},
      {"the session's folder another user's", kMissing, kForeign, nullptr},
  };
  const auto make = [](const std::string& path, State state) {
    if (state == kMissing) return true;
    const mode_t mode = state == kOpen ? 0755 : 0700;
    // mkdir's mode is cut by the umask: under 077 a 0755 folder would come out 0700 and count as
    // private. The chmod rules that out.
    if (::mkdir(path.c_str(), mode) != 0 || ::chmod(path.c_str(), mode) != 0) return false;
    return state != kForeign || ::chown(path.c_str(), 65534, 65534) == 0;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Only root can give a folder away.
    if ((c.variableFolder == kForeign || c.sessionFolder == kForeign) && ::geteuid() != 0) continue;
    ASSERT_TRUE(make(variable, c.variableFolder));
    ASSERT_TRUE(make(session, c.sessionFolder));
    // A missing variable folder is passed as nullptr, as if the variable were unset. The session
    // path is always passed, even when no such folder was made.
    const auto chosen = SharedPlace::RuntimeFolder(c.variableFolder == kMissing ? nullptr : variable.c_str(), session);
    EXPECT_EQ(chosen.has_value(), c.chosen != nullptr);
    if (chosen && c.chosen) {
      EXPECT_EQ(*chosen, *c.chosen);
    }
    ::rmdir(variable.c_str());
    ::rmdir(session.c_str());
  }
  // The session folder named here is never made, so a result could only come from the first
  // argument.
  EXPECT_EQ(SharedPlace::RuntimeFolder("relative", m_folder + "/missing"), std::nullopt);
  EXPECT_EQ(SharedPlace::RuntimeFolder("", m_folder + "/missing"), std::nullopt);
}

TEST_F(SharedPlaceTest, ThePlaceNamesTheFileOfEachObject) {
  ::setenv("XDG_RUNTIME_DIR", m_folder.c_str(), 1);
  // The folder from mkdtemp is 0700 and belongs to this user, so it qualifies as a runtime folder.
  EXPECT_TRUE(SharedPlace::ForUser().InFolder());
  EXPECT_EQ(SharedPlace::ForUser().PathOf("/name"), m_folder + "/name");
  EXPECT_EQ(SharedPlace::PosixMemory().PathOf("/name"), "/dev/shm/name");
}

TEST_F(SharedPlaceTest, NamesAreOnePlainComponent) {
  for (const SharedPlace& place : {SharedPlace::PosixMemory(), SharedPlace::Folder(m_folder)}) {
    SCOPED_TRACE(place.InFolder() ? "folder" : "/dev/shm");
    // With this subfolder present, sub/x could really be created in the folder, so the rejection
    // must come from the form of the name.
    ASSERT_EQ(::mkdir((m_folder + "/sub").c_str(), 0700), 0);
    for (const char* bad : {"", "/", "sub/x", "/sub/x", "..", "/.."}) {
      SCOPED_TRACE(bad);
      // Cleared each time, or the EINVAL left by the previous name could satisfy the check.
      errno = 0;
      EXPECT_EQ(place.Open(bad, O_RDWR | O_CREAT | O_EXCL, 0600), -1);
      EXPECT_EQ(errno, EINVAL);
      EXPECT_FALSE(place.Remove(bad));
    }
    ::rmdir((m_folder + "/sub").c_str());

    const std::string name = "/q417-place-test-" + std::to_string(::getpid());
    const int fd = place.Open(name, O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    struct stat st {};
    EXPECT_EQ(::stat(place.PathOf(name).c_str(), &st), 0) << "the object is the file PathOf names";
    EXPECT_EQ(::fcntl(fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
    ::close(fd);
    // Removed without the leading slash, which must reach the object that was created with it.
    EXPECT_TRUE(place.Remove(name.substr(1)));
    EXPECT_NE(::stat(place.PathOf(name).c_str(), &st), 0);
  }
}

}  // namespace
}  // namespace q417
