// The protocol trace's file: only a regular file of the user, made 0600, and never a wait.
#include "common/private_file.h"
#include "temp_folder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace q417 {
namespace {

class PrivateFile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = q417::testing::TempPattern("q417-private");
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::string Path(const std::string& name) const { return dir + "/" + name; }
  // Follows links and gives 0 for a file that can't be examined, so a missing file looks the same
  // as one without permission bits.
  static mode_t Mode(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  }
  std::string dir;
};

TEST_F(PrivateFile, ANewOrAnExistingFileOfOursBecomes0600AndIsAppendedTo) {
  // 0 stands for no file yet. The file names carry the mode in decimal, so 0644 makes "trace420",
  // and each case has a file of its own.
  for (const mode_t before : {mode_t(0), mode_t(0644), mode_t(0666), mode_t(0400)}) {
    SCOPED_TRACE(before);
    const std::string path = Path("trace" + std::to_string(before));
    if (before) {
      std::ofstream(path) << "old\n";
      ASSERT_EQ(::chmod(path.c_str(), before), 0);
    }
    PcCause cause;
    const int fd = OpenPrivateAppendFile(path, &cause);
    // Root is not bound by permission bits, so for root the 0400 file opens and goes through the
    // full checks below like the others.
    if (before == 0400 && ::geteuid() != 0) {
      // Not writable: refused, left as it was.
      EXPECT_LT(fd, 0);
      EXPECT_EQ(cause.error, EACCES);
      continue;
    }
    ASSERT_GE(fd, 0) << cause.text;
    // The mode is set exactly and not just narrowed: 0666 loses bits, and 0400, when root opens
    // it, gains the owner's write bit.
    EXPECT_EQ(Mode(path), 0600u);
    EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << "writes wait again";
    ASSERT_EQ(::write(fd, "new\n", 4), 4);
    ::close(fd);
    std::ifstream in(path);
    std::string all((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(all, before ? "old\nnew\n" : "new\n");
  }
}

TEST_F(PrivateFile, AnythingElseIsRefusedAtOnceWithItsCause) {
  ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(Path("read-fifo").c_str(), 0600), 0);
  // With a reader present, opening this FIFO for writing succeeds, so EINVAL comes from the check
  // of the file type. The FIFO without a reader fails in the open itself, with ENXIO.
  const int reader = ::open(Path("read-fifo").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  std::ofstream(Path("file")) << "x";
  ASSERT_EQ(::chmod(Path("file").c_str(), 0644), 0);
  // The target is a regular file of the same user that would be accepted under its own name, so
  // the link is the only ground for refusal.
  ASSERT_EQ(::symlink(Path("file").c_str(), Path("link").c_str()), 0);
  ASSERT_EQ(::mkdir(Path("folder").c_str(), 0700), 0);
  struct Case {
    std::string path;
    int error;
    const char* why;
  } cases[] = {
      {Path("fifo"), ENXIO, "not a regular file"},  // no reader: open() would wait for one
      {Path("read-fifo"), EINVAL, "not a regular file"},
      {"/dev/null", EINVAL, "not a regular file"},
      {Path("link"), ELOOP, "a symbolic link, not a regular file"},
      {Path("folder"), EISDIR, "Is a directory"},
      {Path("missing/trace"), ENOENT, "No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    PcCause cause;
    EXPECT_LT(OpenPrivateAppendFile(c.path, &cause), 0);
    EXPECT_EQ(cause.error, c.error);
    EXPECT_EQ(cause.text, "opening " + c.path + ": " + c.why);
  }
  ::close(reader);
  EXPECT_EQ(Mode(Path("file")), 0644u) << "the link's target is not touched";
}

TEST_F(PrivateFile, AnotherUsersFileIsRefusedAndKeepsItsMode) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file away";
  const std::string path = Path("theirs");
  std::ofstream(path) << "x";
  // Neither this mode nor root's rights stop the open, which leaves the owner as the only reason
  // to refuse. A mode changed before that check would show as 0600 at the end.
  ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
  ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
  PcCause cause;
  EXPECT_LT(OpenPrivateAppendFile(path, &cause), 0);
  EXPECT_EQ(cause.text, "opening " + path + ": the file belongs to another user");
  EXPECT_EQ(Mode(path), 0666u);
}

}  // namespace
}  // namespace q417
