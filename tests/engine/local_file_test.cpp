// The PC side of transfers: the temporary file beside the target, times, attributes.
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
#include "link/dos_time.h"

namespace q417 {
namespace {

class LocalFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char templ[] = "/tmp/q417-local-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    dir = templ;
  }
  void TearDown() override { [[maybe_unused]] int rc = std::system(("rm -rf " + dir).c_str()); }

  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.' || std::string(e->d_name).size() > 2) names.push_back(e->d_name);
    closedir(d);
    return names;
  }
  static std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::string dir;
};

TEST_F(LocalFileTest, CommitReplacesTheTargetWithTimesAndReadOnly) {
  const std::string target = dir + "/OUT.TXT";
  std::ofstream(target) << "old";
  LocalFile f;
  ASSERT_TRUE(f.CreateBeside(target));
  EXPECT_EQ(Contents(target), "old") << "the old file stays until the commit";
  ASSERT_TRUE(f.Write(reinterpret_cast<const uint8_t*>("new"), 3));
  const DosDateTime when{2021, 6, 15, 9, 30, 42};
  ASSERT_TRUE(f.Commit(DosDate(when), DosTime(when), 0x21));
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
    ASSERT_TRUE(f.CreateBeside(target));
    f.Write(reinterpret_cast<const uint8_t*>("partial"), 7);
    f.Discard();
  }
  {
    LocalFile forgotten;  // destroyed without a commit
    ASSERT_TRUE(forgotten.CreateBeside(target));
  }
  EXPECT_EQ(Contents(target), "precious");
  EXPECT_EQ(Names(), std::vector<std::string>{"KEEP.TXT"});
}

TEST_F(LocalFileTest, MissingFolderOrADirectoryTargetIsRefused) {
  LocalFile f;
  EXPECT_FALSE(f.CreateBeside(dir + "/no/such/folder/F.TXT"));
  EXPECT_FALSE(f.CreateBeside(dir));
  EXPECT_FALSE(f.CreateBeside(dir + "/"));
  EXPECT_GT(LocalFile().FreeSpace(), -2);
}

TEST_F(LocalFileTest, UploadPropertiesOfAReadOnlyFileCarryOnlyTheArchiveBit) {
  const std::string path = dir + "/RO.BIN";
  std::ofstream(path) << std::string(300, 'x');
  chmod(path.c_str(), 0444);
  const DosDateTime when{2019, 2, 3, 4, 5, 6};
  const timespec times[2] = {{LocalTimeFromDos(DosDate(when), DosTime(when)), 0},
                             {LocalTimeFromDos(DosDate(when), DosTime(when)), 0}};
  utimensat(AT_FDCWD, path.c_str(), times, 0);
  LocalFile f;
  LocalProperties p;
  ASSERT_TRUE(f.OpenForReading(path, p));
  EXPECT_EQ(p.size, 300);
  EXPECT_EQ(p.attributes, 0x20);
  EXPECT_EQ(p.dosDate, DosDate(when));
  EXPECT_EQ(p.dosTime, DosTime(when));
  LocalFile notAFile;
  EXPECT_FALSE(notAFile.OpenForReading(dir, p));
  EXPECT_FALSE(notAFile.OpenForReading(dir + "/missing", p));
}

TEST(DosLocalTime, TimesOutsideDosRangeAreClamped) {
  const DosDateTime early = DosFromLocalTime(0);  // 1970
  EXPECT_EQ(DosDate(early), DosDate(DosDateTime{}));
  EXPECT_EQ(DosTime(early), 0);
  const DosDateTime late = DosFromLocalTime(int64_t{1} << 40);
  EXPECT_EQ(late.year, 2107);
}

}  // namespace
}  // namespace q417
