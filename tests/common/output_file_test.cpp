// Writing a PC file by its kind: a regular file replaced whole with its permission bits
// kept, a link written through, a FIFO or a device written in place, anything else refused.
#include "common/output_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "partial_download.h"
#include "temp_folder.h"

namespace q417 {
namespace {

using Bytes = std::vector<uint8_t>;

// Every test works in a fresh folder of its own, so Names(dir) can be compared with an exact list
// and a stray temporary file shows up as an extra name. The umask is part of the fixture because
// the modes expected of new files depend on it.
class OutputFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = q417::testing::TempPattern("q417-output");
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir = pattern;
    // With 022 a file created as 0666 ends up as 0644, whatever umask the test program was started
    // with. The old value is kept for TearDown(), as the umask belongs to the whole process.
    m_umask = ::umask(022);
  }
  void TearDown() override {
    ::umask(m_umask);
    ::chmod(dir.c_str(), 0700);
    // The folder gets its owner's full rights back first, since entries can't be removed from a
    // folder without write and search permission.
    std::filesystem::remove_all(dir);
  }
  std::string Path(const std::string& name) const { return dir + "/" + name; }
  std::vector<std::string> Names(const std::string& folder) const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  // A file that can't be opened reads as an empty string here, so an empty result does not tell a
  // missing file from an empty one.
  static std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // lstat() describes a link itself and not the file it names, which the S_ISLNK check relies on.
  // Contents() does follow links, so the two together tell whether a link survived and what is
  // behind it.
  static struct stat Stat(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st;
  }
  static bool Put(OutputFile& f, const std::string& text) {
    return f.Write(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  }

  std::string dir;

 private:
  mode_t m_umask = 0;
};

TEST_F(OutputFileTest, ARegularFileIsReplacedWholeAndKeepsItsPermissionBits) {
  // The device's read-only flag changes the write bits and leaves the others as they were.
  // Read-only takes them away: 0640 becomes 0440. Writable gives the owner's bit back and no more:
  // 0444 becomes 0644, not 0666. Without a stamp an existing file keeps its mode, and a new one
  // gets what the umask leaves, 0644.
  struct Case {
    const char* what;
    mode_t before;  // 0: no file yet
    std::optional<OutputFile::Stamp> stamp;
    mode_t after;
  } cases[] = {
      {"private file, no stamp", 0600, std::nullopt, 0600},
      {"private file, writable on the device", 0600, OutputFile::Stamp{1600000000, false}, 0600},
      {"group-readable, read-only on the device", 0640, OutputFile::Stamp{1600000000, true}, 0440},
      {"read-only here, writable on the device", 0444, OutputFile::Stamp{1600000000, false}, 0644},
      {"new file", 0, std::nullopt, 0644},
      {"new file, read-only on the device", 0, OutputFile::Stamp{1600000000, true}, 0444},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string target = Path("T.TXT");
    ::unlink(target.c_str());
    if (c.before) {
      std::ofstream(target) << "old";
      // The mode is set after the old text is written, because a file that is already 0444 could
      // not be opened for writing by an ordinary user.
      ASSERT_EQ(::chmod(target.c_str(), c.before), 0);
    }
    OutputFile f;
    ASSERT_TRUE(f.Open(target)) << f.Cause().text;
    EXPECT_FALSE(f.InPlace());
    ASSERT_TRUE(Put(f, "new"));
    // Two names are the old file and the temporary one; with no file before, the temporary stands
    // alone and the target does not exist yet.
    EXPECT_EQ(Names(dir).size(), c.before ? 2u : 1u) << "the temporary file is beside the target";
    if (c.before) {
      EXPECT_EQ(Contents(target), "old") << "the old file stays until the end";
    }
    EXPECT_GT(f.FreeSpace(), 0);
    ASSERT_TRUE(f.Finish(c.stamp)) << f.Cause().text;
    EXPECT_EQ(Contents(target), "new");
    const struct stat st = Stat(target);
    EXPECT_EQ(st.st_mode & 07777, c.after);
    if (c.stamp) {
      // Whole seconds are compared, the unit in which the stamp is given.
      EXPECT_EQ(st.st_mtim.tv_sec, c.stamp->modified);
    }
    EXPECT_EQ(Names(dir), std::vector<std::string>{"T.TXT"});
  }
}

TEST_F(OutputFileTest, ThroughASymbolicLinkTheFileItNamesIsReplacedAndTheLinkStays) {
  ASSERT_EQ(::mkdir(Path("real").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir(Path("links").c_str(), 0700), 0);
  std::ofstream(Path("real/T.TXT")) << "old";
  ASSERT_EQ(::chmod(Path("real/T.TXT").c_str(), 0600), 0);
  // A relative link is resolved from the folder the link is in, so "../real/T.TXT" leads from
  // links/ to real/T.TXT. The second link names a file that does not exist yet, which Finish() has
  // to create in real/.
  ASSERT_EQ(::symlink("../real/T.TXT", Path("links/L").c_str()), 0);
  ASSERT_EQ(::symlink("../real/NEW.TXT", Path("links/DANGLING").c_str()), 0);
  for (const char* link : {"links/L", "links/DANGLING"}) {
    SCOPED_TRACE(link);
    OutputFile f;
    ASSERT_TRUE(f.Open(Path(link))) << f.Cause().text;
    ASSERT_TRUE(Put(f, "new"));
    // Checked between Open() and Finish(), the only time a temporary file could be seen here.
    EXPECT_EQ(Names(Path("links")), (std::vector<std::string>{"DANGLING", "L"})) << "no temporary beside the link";
    ASSERT_TRUE(f.Finish(std::nullopt)) << f.Cause().text;
    EXPECT_TRUE(S_ISLNK(Stat(Path(link)).st_mode));
    EXPECT_EQ(Contents(Path(link)), "new");
  }
  // The mode kept is that of the file behind the link. The listing below also shows that real/
  // holds the new file and no leftover.
  EXPECT_EQ(Stat(Path("real/T.TXT")).st_mode & 07777, 0600u);
  EXPECT_EQ(Names(Path("real")), (std::vector<std::string>{"NEW.TXT", "T.TXT"}));
}

TEST_F(OutputFileTest, AFifoIsWrittenInPlaceAndASlowReaderHoldsNothingUp) {
  const std::string fifo = Path("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  {
    // Opening a FIFO for writing without waiting fails with ENXIO when nobody reads it; a plain
    // open() would hang the test here.
    OutputFile nobody;
    EXPECT_FALSE(nobody.Open(fifo)) << "open() would have waited for a reader";
    EXPECT_EQ(nobody.Cause().error, ENXIO);
    EXPECT_EQ(nobody.Cause().text, "writing " + fifo + ": no process has the FIFO open for reading");
  }
  // The reading end has to exist before f.Open(). With O_NONBLOCK this open returns at once
  // although there is no writer yet.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  OutputFile f;
  ASSERT_TRUE(f.Open(fifo)) << f.Cause().text;
  EXPECT_TRUE(f.InPlace());
  EXPECT_EQ(f.FreeSpace(), INT64_MAX) << "nothing is stored, no room is needed";
  // Far more than a pipe holds, with nobody reading: no write may wait.
  Bytes sent;
  // 8192 blocks of 128 bytes make 1 MiB, while a Linux pipe holds 64 KiB by default, so Write()
  // has to take bytes that the pipe can't. Each block is filled with the low byte of its number,
  // so neighbouring blocks differ and a lost or swapped one breaks the comparison with what was
  // read.
  for (int i = 0; i < 8192; ++i) {
    const Bytes block(128, static_cast<uint8_t>(i));
    ASSERT_TRUE(f.Write(block.data(), block.size()));
    sent.insert(sent.end(), block.begin(), block.end());
  }
  Bytes got;
  std::thread drain([&] {
    ::fcntl(reader, F_SETFL, 0);
    uint8_t buffer[65536];
    // read() gives 0 once the last writer has closed the FIFO. As f is still in scope at the join,
    // the thread can end only if Finish() has closed the writing end.
    for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;) got.insert(got.end(), buffer, buffer + n);
  });
  // The reader must already be running: most of the data did not fit in the pipe and is delivered
  // during this call.
  EXPECT_TRUE(f.Finish(std::nullopt)) << f.Cause().text;
  drain.join();
  ::close(reader);
  EXPECT_EQ(got, sent);
  EXPECT_TRUE(S_ISFIFO(Stat(fifo).st_mode));
  EXPECT_EQ(Names(dir), std::vector<std::string>{"fifo"});
}

// Closing the last reader after a successful Open() turns the next write into EPIPE, which
// normally comes with a SIGPIPE.
TEST_F(OutputFileTest, AReaderThatLeftIsAWriteErrorAndNoSigpipe) {
  const std::string fifo = Path("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  OutputFile f;
  ASSERT_TRUE(f.Open(fifo));
  ::close(reader);
  // SIGPIPE's default action would end this test program here.
  EXPECT_FALSE(Put(f, "lost"));
  EXPECT_TRUE(f.WriteFailed());
  EXPECT_EQ(f.Cause().error, EPIPE);
  // A signal that was merely blocked during the write would still be pending and would strike when
  // unblocked, so its absence is checked as well as the program's survival.
  sigset_t pending;
  sigpending(&pending);
  EXPECT_FALSE(sigismember(&pending, SIGPIPE));
}

TEST_F(OutputFileTest, DevicesAreWrittenInPlaceAndStayDevices) {
  OutputFile null;
  ASSERT_TRUE(null.Open("/dev/null")) << null.Cause().text;
  EXPECT_TRUE(null.InPlace());
  EXPECT_TRUE(Put(null, "gone"));
  EXPECT_TRUE(null.Finish(OutputFile::Stamp{0, true})) << "a stamp is not put on a device";
  EXPECT_TRUE(S_ISCHR(Stat("/dev/null").st_mode));
  // The stamp above says read-only, which on a regular file would clear the write bits. A run as
  // root could really do that to /dev/null, so the device's mode is checked too.
  EXPECT_EQ(Stat("/dev/null").st_mode & 0666, 0666u);

  OutputFile full;
  // On Linux /dev/full opens like any device and answers each write with ENOSPC, which makes a
  // full disk without filling one.
  ASSERT_TRUE(full.Open("/dev/full")) << full.Cause().text;
  EXPECT_FALSE(Put(full, "no room"));
  EXPECT_TRUE(full.WriteFailed());
  EXPECT_EQ(full.Cause().error, ENOSPC);
  EXPECT_EQ(full.Cause().text, "writing /dev/full: No space left on device");
}

// /dev/stdout redirected to a file: the file the shell opened is written, not replaced by
// another one under its name (which would also lose what >> meant to keep).
TEST_F(OutputFileTest, AFileOpenedForUsIsAppendedToInPlace) {
  const std::string log = Path("log");
  // This descriptor stays open through the loop, since both names below lead to the file by its
  // number. O_APPEND is what the shell's >> uses.
  const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "kept\n", 5), 5);
  const ino_t inode = Stat(log).st_ino;
  for (const std::string& name : {"/proc/self/fd/" + std::to_string(fd), "/dev/fd/" + std::to_string(fd)}) {
    SCOPED_TRACE(name);
    OutputFile f;
    ASSERT_TRUE(f.Open(name)) << f.Cause().text;
    EXPECT_TRUE(f.InPlace());
    EXPECT_GT(f.FreeSpace(), 0);
    // An in-place target is not enough to make space unlimited: the FIFO above reports INT64_MAX,
    // but bytes sent here end up on a disk.
    EXPECT_LT(f.FreeSpace(), INT64_MAX) << "a file is stored: its room counts";
    ASSERT_TRUE(Put(f, "more\n"));
    ASSERT_TRUE(f.Finish(OutputFile::Stamp{0, true}));
  }
  ::close(fd);
  // One "more" for each of the two names, after the text that was there before.
  EXPECT_EQ(Contents(log), "kept\nmore\nmore\n");
  // A replacement would have brought a new inode. The mode below stays 0600 although the stamp
  // asked for read-only, so in-place files get no stamp either.
  EXPECT_EQ(Stat(log).st_ino, inode);
  EXPECT_EQ(Stat(log).st_mode & 07777, 0600u);
  EXPECT_EQ(Names(dir), std::vector<std::string>{"log"});
}

TEST_F(OutputFileTest, OtherKindsAndUnwritableFoldersAreRefusedBeforeAnythingIsMade) {
  ASSERT_EQ(::mkdir(Path("folder").c_str(), 0700), 0);
  // Mode 0500 lets the folder be searched but lets no entry be made in it, except by root.
  ASSERT_EQ(::mkdir(Path("locked").c_str(), 0500), 0);
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", Path("socket").c_str());
  // Binding a Unix socket creates its entry in the folder, which gives the test a file of a kind
  // that is neither regular, FIFO nor character device.
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  struct Case {
    std::string path;
    int error;
    std::string text;
  } cases[] = {
      {Path("folder"), EISDIR, "writing " + Path("folder") + ": Is a directory"},
      {Path("folder/"), EISDIR, "writing " + Path("folder/") + ": Is a directory"},
      {Path("socket"), EINVAL, "writing " + Path("socket") + ": not a regular file, a FIFO or a character device"},
      {Path("missing/T.TXT"), ENOENT, "creating a file in " + Path("missing") + ": No such file or directory"},
      {Path("locked/T.TXT"), EACCES, "creating a file in " + Path("locked") + ": Permission denied"},
      {"", ENOENT, "writing \"\": no PC file named"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    if (c.error == EACCES && ::geteuid() == 0) continue;  // root writes anywhere
    OutputFile f;
    EXPECT_FALSE(f.Open(c.path));
    EXPECT_EQ(f.Cause().error, c.error);
    EXPECT_EQ(f.Cause().text, c.text);
  }
  ::close(sock);
  // The exact list proves that the refusals left no temporary file behind and did not create the
  // folder "missing".
  EXPECT_EQ(Names(dir), (std::vector<std::string>{"folder", "locked", "socket"}));
  EXPECT_TRUE(Names(Path("folder")).empty());
}

TEST_F(OutputFileTest, FailuresOfTheReplacementLeaveTheOldFileAndNoTemporary) {
  const std::string target = Path("T.TXT");
  std::ofstream(target) << "old";
  {
    // A write refused by the file size limit: the temporary file's own write error.
    signal(SIGXFSZ, SIG_IGN);
    // The limit holds for the whole process, so the old one is saved to be put back. SIGXFSZ must
    // be ignored first: its default action ends the program, while ignoring it makes the write
    // fail with EFBIG.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    OutputFile f;
    ASSERT_TRUE(f.Open(target));
    rlimit small = saved;
    // Lowering just the soft limit lets the process raise it again afterwards. The 2000 bytes
    // written below go past the 1000 allowed.
    small.rlim_cur = 1000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const Bytes big(2000, 'x');
    // The result is judged once the limit and the signal are restored, so a report from the test
    // program itself is not held to 1000 bytes.
    const bool wrote = f.Write(big.data(), big.size());
    ::setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, SIG_DFL);
    EXPECT_FALSE(wrote);
    EXPECT_TRUE(f.WriteFailed());
    // The text names the file the user asked for, not the temporary one that the write went to.
    EXPECT_EQ(f.Cause().text, "writing " + target + ": File too large");
  }
  {
    // The place is taken by a directory by the time the file is complete.
    const std::string later = Path("LATER");
    OutputFile f;
    ASSERT_TRUE(f.Open(later));
    ASSERT_TRUE(Put(f, "new"));
    // The directory appears after Open() has accepted the name, so the failure can come only from
    // the last step, as a file can't be renamed over a directory.
    ASSERT_EQ(::mkdir(later.c_str(), 0700), 0);
    EXPECT_FALSE(f.Finish(std::nullopt));
    // WriteFailed() tells the two failures apart: true when data could not be written, false when
    // the complete file could not be put in place.
    EXPECT_FALSE(f.WriteFailed());
    EXPECT_EQ(f.Cause().text, "putting the finished file in place at " + later + ": Is a directory");
    ::rmdir(later.c_str());
  }
  // Both OutputFile objects are gone by now, so the listing covers their cleanup too.
  EXPECT_EQ(Contents(target), "old");
  EXPECT_EQ(Names(dir), std::vector<std::string>{"T.TXT"});
}

// The two leftovers differ in their owner: one process has ended, the other is this test program.
// The live one must stay although it too carries the mark of an unfinished download.
TEST_F(OutputFileTest, OpeningRemovesWhatDeadDownloadsLeftInTheFolder) {
  const std::string dead = testing::PartialNameOf("T.TXT", testing::DeadProcess());
  const std::string live = testing::PartialNameOf("U.TXT", ProcessId::Self());
  std::ofstream(Path(dead)) << "half";
  std::ofstream(Path(live)) << "under way";
  OutputFile f;
  ASSERT_TRUE(f.Open(Path("T.TXT")));
  // Discard() takes away the temporary file that this Open() made, so the only name left to find
  // is the live download's.
  f.Discard();
  EXPECT_EQ(Names(dir), std::vector<std::string>{live});
}

}  // namespace
}  // namespace q417
