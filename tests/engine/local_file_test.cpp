// The PC side of transfers: the file a download writes (times, attributes, result codes,
// causes) and the file an upload reads.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "commands/local_file.h"
#include "common/dos_time.h"
#include "temp_folder.h"

namespace q417 {
namespace {

// The fixture gives a test a real folder, so file modes, times and leftovers are read back through
// system calls and not through LocalFile itself. Writing runs from OpenForWriting through Write to
// Commit, or ends in Discard or destruction, and the target's old content has to last until
// Commit. Reading fills a LocalProperties at the opening and then hands out bytes until Read
// returns 0. After a refused or failed step the tests look in Cause() for the errno value.
class LocalFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name into the pattern itself, so the string must be writable and
    // dir is taken from it only after the call.
    std::string templ = q417::testing::TempPattern("q417-local");
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    dir = templ;
  }
  void TearDown() override { [[maybe_unused]] int rc = std::system(("rm -rf " + dir).c_str()); }

  // The length test drops "." and ".." but keeps longer dot names, so a leftover hidden temporary
  // shows up in the comparison. readdir promises no order; the callers therefore expect a single
  // name.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.' || std::string(e->d_name).size() > 2) names.push_back(e->d_name);
    closedir(d);
    return names;
  }
  // A file that cannot be opened reads as an empty string, so the expected contents are non-empty
  // to tell the two apart.
  static std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static const uint8_t* Bytes(const char* text) { return reinterpret_cast<const uint8_t*>(text); }

  std::string dir;
};

TEST_F(LocalFileTest, CommitReplacesTheTargetWithTimesAndReadOnly) {
  const std::string target = dir + "/OUT.TXT";
  std::ofstream(target) << "old";
  LocalFile f;
  ASSERT_TRUE(f.OpenForWriting(target));
  EXPECT_EQ(Contents(target), "old") << "the old file stays until the commit";
  ASSERT_TRUE(f.Write(Bytes("new"), 3));
  // DOS time counts in units of two seconds: the even 42 is stored as 21 and comes back unchanged,
  // where 43 would not.
  const DosDateTime when{2021, 6, 15, 9, 30, 42};
  // 0x21 is the DOS read-only bit 0x01 plus the archive bit 0x20; the first must end up as a mode
  // without write bits.
  ASSERT_EQ(f.Commit(DosDate(when), DosTime(when), 0x21), 0);
  EXPECT_EQ(Contents(target), "new");
  struct stat st {};
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, LocalTimeFromDos(DosDate(when), DosTime(when)));
  EXPECT_EQ(st.st_mode & 0222, 0u);
  EXPECT_EQ(Names(), std::vector<std::string>{"OUT.TXT"});
}

TEST_F(LocalFileTest, DiscardLeavesTheOldFileAndNoTemporary) {
  const std::string target = dir + "/KEEP.TXT";
  std::ofstream(target) << "precious";
  {
    LocalFile f;
    ASSERT_TRUE(f.OpenForWriting(target));
    f.Write(Bytes("partial"), 7);
    f.Discard();
  }
  {
    // Destruction has to clean up just as Discard does, since an early return in a caller reaches
    // neither Discard nor Commit.
    LocalFile forgotten;  // destroyed without a commit
    ASSERT_TRUE(forgotten.OpenForWriting(target));
  }
  EXPECT_EQ(Contents(target), "precious");
  EXPECT_EQ(Names(), std::vector<std::string>{"KEEP.TXT"});
}

TEST_F(LocalFileTest, MissingFolderOrADirectoryTargetIsRefusedWithItsCause) {
  struct Case {
    std::string path;
    int error;
  } cases[] = {{dir + "/no/such/folder/F.TXT", ENOENT}, {dir, EISDIR}, {dir + "/", EISDIR}};
  for (const Case& c : cases) {
    LocalFile f;
    EXPECT_FALSE(f.OpenForWriting(c.path)) << c.path;
    EXPECT_EQ(f.Cause().error, c.error) << c.path;
  }
  // -1 means that the room is unknown; 0 would read as a full disk.
  EXPECT_EQ(LocalFile().FreeSpace(), -1);
}

// Write errors while the blocks come are -1 (the engine's), at the end too; the other
// steps of the end are -16.
TEST_F(LocalFileTest, CommitTellsAFailedWriteFromAFailedReplacement) {
  const std::string fifo = dir + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // The reading end is opened first, and without blocking, because opening a FIFO for writing
  // would otherwise wait for a reader.
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  LocalFile piped;
  ASSERT_TRUE(piped.OpenForWriting(fifo));
  // 1 MiB is far more than a Linux pipe holds by default (64 KiB), so a part is still unwritten
  // when the reader closes, and the error appears only in Commit. EPIPE can be returned only while
  // SIGPIPE does not kill the process.
  const std::vector<uint8_t> lots(1 << 20, 'x');
  ASSERT_TRUE(piped.Write(lots.data(), lots.size())) << "kept for the reader";
  close(reader);
  EXPECT_EQ(piped.Commit(0, 0, 0), -1);
  EXPECT_EQ(piped.Cause().error, EPIPE);

  const std::string later = dir + "/LATER";
  LocalFile replaced;
  ASSERT_TRUE(replaced.OpenForWriting(later));
  // The directory takes the name after the opening has succeeded, so only the replacement at the
  // commit can fail: a file cannot replace a directory.
  ASSERT_EQ(mkdir(later.c_str(), 0700), 0);
  EXPECT_EQ(replaced.Commit(0, 0, 0), -16);
  EXPECT_EQ(replaced.Cause().error, EISDIR);
}

// The file moves in pieces of many blocks: blocks across a piece's end stay whole and in order,
// a read is short only at the end, and nothing gathered for writing is lost at the commit.
TEST_F(LocalFileTest, BlocksAcrossPiecesArriveWholeAndInOrder) {
  // 40,077 bytes are 313 blocks of 128 and a last one of 13, so exactly one read is short.
  std::string data(40'000 + 77, '\0');
  // i * 31 alone repeats every 256 bytes; i / 251 shifts each repetition by one or two, so pieces
  // that were swapped or doubled would differ.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 31 + i / 251);
  const std::string source = dir + "/SRC.BIN", target = dir + "/DST.BIN";
  std::ofstream(source, std::ios::binary) << data;
  LocalFile in, out;
  LocalProperties p;
  ASSERT_TRUE(in.OpenForReading(source, p));
  ASSERT_TRUE(out.OpenForWriting(target));
  std::string read;
  uint8_t block[128];
  long got;
  while ((got = in.Read(block, sizeof block)) > 0) {
    read.append(reinterpret_cast<const char*>(block), static_cast<size_t>(got));
    if (got < 128) {
      EXPECT_EQ(read.size(), data.size()) << "a short block before the end";
    }
    ASSERT_TRUE(out.Write(block, static_cast<size_t>(got)));
  }
  // The loop also stops on a negative count; 0 shows that it was the end of the file.
  EXPECT_EQ(got, 0);
  EXPECT_EQ(read, data);
  // 0x5021 is 1 January 2020: 40 * 512 + 1 * 32 + 1 = 20513.
  ASSERT_EQ(out.Commit(0x5021, 0, 0), 0);
  EXPECT_EQ(Contents(target), data);
}

TEST_F(LocalFileTest, TooLittleRoomNamesWhatWasNeededAndWhatWasFree) {
  const std::string target = dir + "/BIG.BIN";
  LocalFile f;
  ASSERT_TRUE(f.OpenForWriting(target));
  const int64_t free = f.FreeSpace();
  ASSERT_GE(free, 0);
  EXPECT_FALSE(f.Cause().Known());
  // The text is compared with the figure read above, so the message has to quote the same free
  // space that FreeSpace returned.
  f.NoteTooLittleRoom(free + 1);
  EXPECT_EQ(f.Cause().error, ENOSPC);
  EXPECT_EQ(f.Cause().text, "writing " + target + ": too little free space (" + std::to_string(free + 1) +
                                " bytes needed, " + std::to_string(free) + " free)");
}

TEST_F(LocalFileTest, UploadPropertiesOfAReadOnlyFileCarryOnlyTheArchiveBit) {
  const std::string path = dir + "/RO.BIN";
  std::ofstream(path) << std::string(300, 'x');
  chmod(path.c_str(), 0444);
  const DosDateTime when{2019, 2, 3, 4, 5, 6};
  const timespec times[2] = {{LocalTimeFromDos(DosDate(when), DosTime(when)), 0},
                             {LocalTimeFromDos(DosDate(when), DosTime(when)), 0}};
  // The times are set after the content, because writing would move the modification time again.
  utimensat(AT_FDCWD, path.c_str(), times, 0);
  LocalFile f;
  LocalProperties p;
  ASSERT_TRUE(f.OpenForReading(path, p));
  EXPECT_EQ(p.size, 300);
  EXPECT_EQ(p.attributes, 0x20);
  EXPECT_EQ(p.dosDate, DosDate(when));
  EXPECT_EQ(p.dosTime, DosTime(when));
  uint8_t head[4] = {};
  EXPECT_EQ(f.Read(head, sizeof head), 4);
}

// A FIFO with no writer would block open() for good; a device would be read for ever.
TEST_F(LocalFileTest, UploadRefusesAnythingButARegularFileAtOnce) {
  ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
  struct Case {
    std::string path;
    int error;
    std::string why;
  } cases[] = {
      {dir + "/fifo", EINVAL, "not a regular file"},
      {"/dev/zero", EINVAL, "not a regular file"},
      {dir, EISDIR, "Is a directory"},
      {dir + "/missing", ENOENT, "No such file or directory"},
  };
  // The first two cases are refused by kind, with a text of LocalFile's own; the other two carry
  // the system's error text. Opening a directory just for reading succeeds on Linux, so its EISDIR
  // needs a check beyond open().
  for (const Case& c : cases) {
    LocalFile f;
    LocalProperties p;
    EXPECT_FALSE(f.OpenForReading(c.path, p)) << c.path;
    EXPECT_EQ(f.Cause().error, c.error) << c.path;
    EXPECT_EQ(f.Cause().text, "reading " + c.path + ": " + c.why);
  }
}

TEST(DosLocalTime, TimesOutsideDosRangeAreClamped) {
  const DosDateTime early = DosFromLocalTime(0);  // 1970
  EXPECT_EQ(DosDate(early), DosDate(DosDateTime{}));
  EXPECT_EQ(DosTime(early), 0);
  // 2^40 seconds lie more than 34,000 years ahead, while the seven-bit DOS year ends at 1980 + 127
  // = 2107.
  const DosDateTime late = DosFromLocalTime(int64_t{1} << 40);
  EXPECT_EQ(late.year, 2107);
}

}  // namespace
}  // namespace q417
