// backup and restore of the whole device, get -r and put -r: incremental, with exclusions,
// dates and the read-only mark kept.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "cli_fixture.h"
#include "emulator/disk_node.h"
#include "common/dos_time.h"
#include "link/protocol.h"

namespace vantrel::testing {
namespace {

struct DeviceFileRow {
  const char* path;
  size_t size;
  uint16_t date;
  uint16_t time;
  uint8_t attributes;
};

const DeviceFileRow kFiles[] = {
    {"\\A.TXT", 10, 0x5A92, 0x6000, vsim::attribute::kArchive},
    {"\\DIR1\\B.TXT", 300, 0x5A93, 0x6001, vsim::attribute::kArchive | vsim::attribute::kReadOnly},
    {"\\DIR1\\DEEP\\C.BIN", 3000, 0x5A94, 0x6002, vsim::attribute::kArchive},
    {"\\DIR2\\D.TXT", 0, 0x5A95, 0x6003, vsim::attribute::kArchive},
    {"\\DIR2\\SKIP.TMP", 50, 0x5A96, 0x6004, vsim::attribute::kArchive},
};

std::vector<uint8_t> Contents(const DeviceFileRow& row, char fill) {
  std::vector<uint8_t> bytes(row.size);
  for (size_t i = 0; i < row.size; ++i) bytes[i] = static_cast<uint8_t>(fill + i % 7);
  return bytes;
}

std::string Text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::string LocalPath(const std::string& root, const char* devicePath) {
  std::string path = root + devicePath;
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

class CliBackup : public CliFixture {
 protected:
  void SetUp() override {
    CliFixture::SetUp();
    WithDevice([](vsim::Device& d) {
      for (const char* dir : {"\\DIR1", "\\DIR1\\DEEP", "\\DIR2"}) d.State().disk.MakeDirectory(dir);
      for (const DeviceFileRow& f : kFiles)
        d.State().disk.AddFile(f.path, Contents(f, 'a'), f.date, f.time, f.attributes);
    });
  }

  uint32_t Transfers(uint8_t op) { return device->Counters().requests[op]; }
};

TEST_F(CliBackup, BackupIsIncrementalAndRestoreBringsEverythingBack) {
  CliRun run = Run({"backup", "--exclude", "*.tmp", "bk"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "backup: 4 transferred (3310 bytes), 0 up to date, 1 excluded\n");
  for (const DeviceFileRow& f : kFiles) {
    const std::string local = LocalPath(Path("bk"), f.path);
    struct stat st {};
    if (std::string(f.path).find(".TMP") != std::string::npos) {
      EXPECT_NE(::stat(local.c_str(), &st), 0) << local;
      continue;
    }
    ASSERT_EQ(::stat(local.c_str(), &st), 0) << local;
    EXPECT_EQ(ReadFile(local), Text(Contents(f, 'a')));
    EXPECT_EQ(st.st_mtime, q417::LocalTimeFromDos(f.date, f.time)) << local;
    EXPECT_EQ((st.st_mode & S_IWUSR) == 0, (f.attributes & vsim::attribute::kReadOnly) != 0) << local;
  }

  // Nothing changed: nothing is transferred.
  const uint32_t downloads = Transfers(q417::OP_DOWNLOAD);
  run = Run({"backup", "--exclude", "*.tmp", "bk"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "backup: 0 transferred (0 bytes), 4 up to date, 1 excluded\n");
  EXPECT_EQ(Transfers(q417::OP_DOWNLOAD), downloads);

  // One file changes on the device: only it comes again.
  const DeviceFileRow& changed = kFiles[2];
  WithDevice([&](vsim::Device& d) {
    d.State().disk.WriteFile(changed.path, Contents(changed, 'q'), changed.date, changed.time + 1,
                             vsim::attribute::kArchive);
  });
  run = Run({"backup", "--exclude", "*.tmp", "bk"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "backup: 1 transferred (3000 bytes), 3 up to date, 1 excluded\n");
  EXPECT_EQ(Transfers(q417::OP_DOWNLOAD), downloads + 1);
  EXPECT_EQ(ReadFile(LocalPath(Path("bk"), changed.path)), Text(Contents(changed, 'q')));

  // Into an emptied device: every file and directory comes back with its date (an upload
  // always marks a file archive only, so a read-only mark does not come back).
  WithDevice([](vsim::Device& d) { d.State().disk.Format({}); });
  run = Run({"restore", "bk"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "restore: 4 transferred (3310 bytes), 0 up to date, 0 excluded\n");
  for (const DeviceFileRow& f : kFiles) {
    SCOPED_TRACE(f.path);
    const auto entry = DeviceStat(f.path);
    if (std::string(f.path).find(".TMP") != std::string::npos) {
      EXPECT_FALSE(entry);
      continue;
    }
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->date, f.date);
    EXPECT_EQ(entry->time, &f == &changed ? f.time + 1 : f.time);
    EXPECT_EQ(entry->entryValue, f.size);
  }
  run = Run({"restore", "bk"});
  EXPECT_EQ(run.out, "restore: 0 transferred (0 bytes), 4 up to date, 0 excluded\n");
}

TEST_F(CliBackup, TreesOfOneDirectoryBothWays) {
  CliRun run = Run({"get", "-r", "--verify", "DIR1", "one"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "get: 2 transferred (3300 bytes), 0 up to date, 0 excluded\n");
  EXPECT_EQ(FolderNames(Path("one")), (std::vector<std::string>{"B.TXT", "DEEP"}));
  EXPECT_EQ(FolderNames(Path("one/DEEP")), (std::vector<std::string>{"C.BIN"}));

  // Into a directory the device does not have yet, made on the way.
  run = Run({"put", "-r", "--verify", "--exclude", "DEEP", "one", "COPY"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "put: 1 transferred (300 bytes), 0 up to date, 1 excluded\n");
  EXPECT_TRUE(DeviceStat("\\COPY\\B.TXT"));
  EXPECT_FALSE(DeviceStat("\\COPY\\DEEP"));
}

TEST_F(CliBackup, OneFailedFileLeavesTheRestOfTheTreeToDo) {
  // A PC file that is in the way of a directory cannot become one; the other files still come.
  ::mkdir(Path("bk").c_str(), 0700);
  WriteFile(Path("bk/DIR2"), "in the way");
  const CliRun run = Run({"backup", "bk"});
  EXPECT_EQ(run.status, 6);
  EXPECT_NE(run.err.find("DIR2 is not a folder"), std::string::npos) << run.err;
  EXPECT_EQ(run.out, "backup: 3 transferred (3310 bytes), 0 up to date, 0 excluded, 1 failed\n");
  EXPECT_EQ(ReadFile(Path("bk/DIR2")), "in the way");
}

// On a terminal a whole tree has one progress line, whose total is known from the start and
// whose listings are not asked for twice; -q and a pipe show none.
TEST_F(CliBackup, OneProgressLineForTheWholeTreeOnATerminal) {
  const uint32_t listingsBefore = Transfers(q417::OP_DIR);
  CliRun run = Run({"backup", "piped"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const uint32_t listingsOfOne = Transfers(q417::OP_DIR) - listingsBefore;

  run = Start({"backup", "bk"}, StartOptions{.stderrTerminal = true}).Wait();
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "backup: 5 transferred (3360 bytes), 0 up to date, 0 excluded\n");
  EXPECT_NE(run.err.find("0/5 files  0 B / 3.3 KiB  0%"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("5/5 files  3.3 KiB / 3.3 KiB  100%"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("C.BIN"), std::string::npos) << "a file's own line: " << run.err;
  EXPECT_EQ(Transfers(q417::OP_DIR) - listingsBefore - listingsOfOne, listingsOfOne);

  run = Start({"backup", "-q", "quiet"}, StartOptions{.stderrTerminal = true}).Wait();
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out + run.err, "");

  // On a pipe -v tells each file, and no progress.
  run = Run({"backup", "-v", "piped2"});
  EXPECT_EQ(run.err, "");
  EXPECT_NE(run.out.find("copy DIR1\\DEEP\\C.BIN\n"), std::string::npos) << run.out;

  run = Start({"get", "-r", "DIR1", "one"}, StartOptions{.stderrTerminal = true}).Wait();
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("2/2 files  3.2 KiB / 3.2 KiB  100%"), std::string::npos) << run.err;
  run = Start({"put", "-r", "one", "COPY"}, StartOptions{.stderrTerminal = true}).Wait();
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("2/2 files  3.2 KiB / 3.2 KiB  100%"), std::string::npos) << run.err;
  EXPECT_TRUE(DeviceStat("\\COPY\\DEEP\\C.BIN"));
}

// Names whose CP932 second byte is a backslash or an ASCII letter, and bytes that decode to
// nothing: the walk must keep its paths and its PC names apart.
class CliBackupNames : public CliFixture {};

TEST_F(CliBackupNames, DirectoryWhoseNameEndsInByte5C) {
  // "表" is 0x95 0x5C.
  WithDevice([](vsim::Device& d) {
    d.State().disk.MakeDirectory("\\\x95\x5C");
    d.State().disk.AddFile("\\\x95\x5C\\A.TXT", {'a'}, 0x5A92, 0x6000);
  });
  CliRun run = Run({"backup", "bk"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(FolderNames(Path("bk/表")), std::vector<std::string>{"A.TXT"});

  ::mkdir(Path("loc").c_str(), 0700);
  WriteFile(Path("loc/N.TXT"), "n");
  run = Run({"put", "-r", "loc", "表"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(DeviceFile("\\\x95\x5C\\N.TXT"));
  EXPECT_FALSE(DeviceFile("\\\x95\x5CN.TXT"));
}

TEST_F(CliBackupNames, SecondBytesAreNotLetters) {
  // "ヂ" is 0x83 0x61 and "ア" 0x83 0x41: ASCII case folding must not make them one name.
  WithDevice([](vsim::Device& d) { d.State().disk.MakeDirectory("\\\x83\x61"); });
  ::mkdir(Path("loc").c_str(), 0700);
  ::mkdir(Path("loc/ア").c_str(), 0700);
  WriteFile(Path("loc/ア/X.TXT"), "x");
  const CliRun run = Run({"restore", "loc"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(DeviceFile("\\\x83\x41\\X.TXT"));
}

TEST_F(CliBackupNames, UndecodableNamesAreRefusedNotMerged) {
  // Both decode to a replacement character: as PC files they would be one.
  WithDevice([](vsim::Device& d) {
    d.State().disk.AddFile("\\\x85\x40.TXT", {'1'}, 0x5A92, 0x6000);
    d.State().disk.AddFile("\\\x86\x40.TXT", {'2'}, 0x5A92, 0x6000);
    d.State().disk.AddFile("\\OK.TXT", {'3'}, 0x5A92, 0x6000);
  });
  const CliRun run = Run({"backup", "bk"});
  EXPECT_EQ(run.status, 6);
  EXPECT_EQ(run.out, "backup: 1 transferred (1 bytes), 0 up to date, 0 excluded, 2 failed\n");
  EXPECT_EQ(FolderNames(Path("bk")), (std::vector<std::string>{".vantrel-names", "OK.TXT"}));
}

TEST_F(CliBackupNames, StampInTheHourSummerTimeSkipsStaysUpToDate) {
  // 2024-03-10 02:30 does not exist in New York: the PC file gets 03:30.
  WithDevice([](vsim::Device& d) {
    d.State().disk.AddFile("\\DST.TXT", {'d'}, q417::DosDate({2024, 3, 10, 2, 30, 0}),
                           q417::DosTime({2024, 3, 10, 2, 30, 0}));
  });
  SetEnvironment("TZ=America/New_York");
  ASSERT_EQ(Run({"backup", "bk"}).status, 0);
  const CliRun again = Run({"backup", "bk"});
  EXPECT_EQ(again.out, "backup: 0 transferred (0 bytes), 1 up to date, 0 excluded\n");
}

}  // namespace
}  // namespace vantrel::testing
