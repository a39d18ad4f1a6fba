#include "platform/shared_place.h"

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
    char pattern[] = "/tmp/q417-place-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    m_folder = pattern;
  }
  void TearDown() override {
    ::chmod(m_folder.c_str(), 0700);
    ::rmdir((m_folder + "/sub").c_str());
    ::rmdir(m_folder.c_str());
    if (m_saved) {
      ::setenv("XDG_RUNTIME_DIR", m_saved->c_str(), 1);
    } else {
      ::unsetenv("XDG_RUNTIME_DIR");
    }
  }
  std::string m_folder;
  std::optional<std::string> m_saved;
};

// Only a folder nobody else can create names in is better than /dev/shm.
TEST_F(SharedPlaceTest, TheRuntimeFolderIsUsedOnlyWhenItIsTheUsersAlone) {
  const struct {
    const char* what;
    std::string value;  // empty: unset
    mode_t mode;
    bool chownAway;
    bool inFolder;
  } cases[] = {
      {"unset", "", 0700, false, false},
      {"private", m_folder, 0700, false, true},
      {"others may enter", m_folder, 0711, false, false},
      {"group may write", m_folder, 0770, false, false},
      {"another user's", m_folder, 0700, true, false},
      {"relative", "tmp", 0700, false, false},
      {"missing", m_folder + "/missing", 0700, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.chownAway && ::geteuid() != 0) continue;  // cannot give a folder away
    ASSERT_EQ(::chmod(m_folder.c_str(), c.mode), 0);
    if (c.chownAway) {
      ASSERT_EQ(::chown(m_folder.c_str(), 65534, 65534), 0);
    }
    if (c.value.empty()) {
      ::unsetenv("XDG_RUNTIME_DIR");
    } else {
      ::setenv("XDG_RUNTIME_DIR", c.value.c_str(), 1);
    }
    const SharedPlace place = SharedPlace::ForUser();
    EXPECT_EQ(place.InFolder(), c.inFolder);
    EXPECT_EQ(place.PathOf("/name"), (c.inFolder ? m_folder : std::string("/dev/shm")) + "/name");
    if (c.chownAway) {
      ASSERT_EQ(::chown(m_folder.c_str(), ::geteuid(), ::getegid()), 0);
    }
  }
}

TEST_F(SharedPlaceTest, NamesAreOnePlainComponent) {
  for (const SharedPlace& place : {SharedPlace::PosixMemory(), SharedPlace::Folder(m_folder)}) {
    SCOPED_TRACE(place.InFolder() ? "folder" : "/dev/shm");
    ASSERT_EQ(::mkdir((m_folder + "/sub").c_str(), 0700), 0);
    for (const char* bad : {"", "/", "sub/x", "/sub/x", "..", "/.."}) {
      SCOPED_TRACE(bad);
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
    EXPECT_TRUE(place.Remove(name.substr(1)));
    EXPECT_NE(::stat(place.PathOf(name).c_str(), &st), 0);
  }
}

}  // namespace
}  // namespace q417
