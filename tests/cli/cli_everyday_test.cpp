// What users reach for every day, against the emulated device: patterns, trees, -n and -u,
// standard input and output, ls --json, --version, relative ports and the clock's forms.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "cli_fixture.h"
#include "common/dos_time.h"
#include "link/protocol.h"
#include "q417tov32.h"

namespace vantrel::testing {
namespace {

// Runs the everyday commands against an emulated device and judges each by its exit status, its
// output and the files it leaves on either side. SetUp gives every test the same small tree with
// fixed dates, so that sizes, times and listing order can be written out in the expectations.
// Within a test the steps often build on the files that earlier ones left, so rows and runs can't
// be reordered freely. Commands get paths as a user types them, relative and mostly with slashes,
// while the checks on the device's disk use absolute paths with backslashes.
const std::vector<uint8_t> kA = {'a'};
// DOS packs a date as year since 1980, month and day in 7, 4 and 5 bits: 0x5A92 holds 45, 4 and
// 18.
constexpr uint16_t kDate = 0x5A92;  // 2025-04-18
// The hour is in the top five bits: 0x6000 >> 11 is 12, with minutes and seconds zero.
constexpr uint16_t kTime = 0x6000;  // 12:00:00

class CliEveryday : public CliFixture {
 protected:
  void SetUp() override {
    CliFixture::SetUp();
    WithDevice([](vsim::Device& d) {
      // MakeDirectory takes no time, so the clock is fixed before the directories are made: the
      // JSON listing expects this date on them as well.
      d.State().disk.SetClock([] { return q417::FromDos(kDate, kTime); });
      d.State().disk.MakeDirectory("\\TREE");
      d.State().disk.MakeDirectory("\\TREE\\SUB");
      // Each file holds its own path, so its contents tell where a copy came from and its size is
      // the path's length.
      for (const char* path : {"\\A.TXT", "\\B.TXT", "\\AB.DAT", "\\TREE\\ONE.TXT", "\\TREE\\SUB\\TWO.TXT"})
        d.State().disk.AddFile(path, Bytes(path), kDate, kTime);
      // Made after ONE.TXT on purpose of order: the listing tests expect SUB, ONE.TXT, EMPTY, as
      // they were created.
      d.State().disk.MakeDirectory("\\TREE\\EMPTY");
      // A directory whose name matches *.TXT, to show that patterns pass over it.
      d.State().disk.MakeDirectory("\\DIR.TXT");
    });
  }
  bool DeviceHas(const std::string& path) { return DeviceFile(path).has_value(); }
  // False for a missing name as well as for a file; 0x10 is the DOS attribute bit of a directory.
  bool DeviceDirectory(const std::string& path) {
    const auto entry = DeviceStat(path);
    return entry && (entry->attributes & 0x10);
  }
};

TEST_F(CliEveryday, PatternsMatchAsDosMatchesThemAndLeaveDirectoriesAlone) {
  struct Row {
    std::vector<std::string> args;
    int status;
    std::vector<std::string> gone;   // device files the command removed
    std::vector<std::string> there;  // device files it left or made
  };
  // The rows share one disk and run in order: cp puts A.TXT and B.TXT into TREE, mv takes them on
  // to SUB, and rm then empties SUB. In the row with NOPE*, the pattern without a match gives
  // status 1, yet B.TXT after it is still deleted. The row with -r comes last because its T* takes
  // the whole of TREE.
  const std::vector<Row> rows = {
      {{"cp", "*.TXT", "TREE"}, 0, {}, {"\\A.TXT", "\\TREE\\A.TXT", "\\TREE\\B.TXT"}},
      {{"mv", "tree/?.txt", "TREE/SUB/"},
       0,
       {"\\TREE\\A.TXT", "\\TREE\\B.TXT"},
       {"\\TREE\\SUB\\A.TXT", "\\TREE\\SUB\\B.TXT"}},
      {{"rm", "TREE/SUB/*.*"}, 0, {"\\TREE\\SUB\\A.TXT", "\\TREE\\SUB\\TWO.TXT"}, {"\\TREE\\ONE.TXT"}},
      {{"rm", "A?.DAT", "NOPE*", "B.TXT"}, 1, {"\\AB.DAT", "\\B.TXT"}, {"\\A.TXT"}},
      {{"rm", "*.TXT"}, 0, {"\\A.TXT"}, {}},  // DIR.TXT, a directory, is no file to delete
      {{"rm", "TREE/*.TOOLONG"}, 6, {}, {"\\TREE\\ONE.TXT"}},
      {{"rm", "T*/ONE.TXT"}, 2, {}, {"\\TREE\\ONE.TXT"}},  // only the last part may be a pattern: refused
      {{"rm", "-r", "T*"}, 0, {"\\TREE\\ONE.TXT", "\\TREE\\SUB\\TWO.TXT"}, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(row.args));
    const CliRun run = Run(row.args);
    EXPECT_EQ(run.status, row.status) << run.err;
    for (const std::string& path : row.gone) EXPECT_FALSE(DeviceHas(path)) << path;
    for (const std::string& path : row.there) EXPECT_TRUE(DeviceHas(path)) << path;
  }
  // It matched the *.TXT of an earlier row, which left it in place and still ended with 0.
  EXPECT_TRUE(DeviceDirectory("\\DIR.TXT"));
  EXPECT_FALSE(DeviceDirectory("\\TREE"));
}

TEST_F(CliEveryday, GetOfAPatternFillsAFolderAndNeedsOne) {
  ::mkdir(Path("in").c_str(), 0700);
  const CliRun run = Run({"get", "*.TXT", "in"});
  EXPECT_EQ(run.status, 0) << run.err;
  // The exact list also shows that DIR.TXT was not fetched. The command was given the relative
  // name "in", which it resolves in the test's folder.
  EXPECT_EQ(FolderNames(Path("in")), (std::vector<std::string>{"A.TXT", "B.TXT"}));
  EXPECT_EQ(ReadFile(Path("in/A.TXT")), "\\A.TXT");
  WriteFile(Path("file"), "x");
  const CliRun notFolder = Run({"get", "*.TXT", "file"});
  EXPECT_EQ(notFolder.status, 6);
  EXPECT_NE(notFolder.err.find("file is not a folder"), std::string::npos) << notFolder.err;
  // The refusal must come before the target is opened for writing, or the old contents would be
  // lost.
  EXPECT_EQ(ReadFile(Path("file")), "x");
  const CliRun none = Run({"get", "*.XYZ", "in"});
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.err.find("no name on the device matches *.XYZ"), std::string::npos) << none.err;
}

TEST_F(CliEveryday, TreesForRmMkdirAndLs) {
  // The top directory is listed without a heading; each one below it gets a blank line and its
  // path, and an empty one gets just the heading.
  const CliRun tree = Run({"ls", "-R", "TREE"});
  EXPECT_EQ(tree.status, 0) << tree.err;
  // In the device's order, each directory after the listing it is in.
  EXPECT_EQ(tree.out, "SUB/\nONE.TXT\nEMPTY/\n\nTREE\\SUB:\nTWO.TXT\n\nTREE\\EMPTY:\n");
  const CliRun plain = Run({"rm", "TREE"});
  EXPECT_EQ(plain.status, 1);
  EXPECT_NE(plain.err.find("use rm -r"), std::string::npos) << plain.err;
  // Spellings of the root, of the current directory and of paths that end in a dot part. They are
  // refused as a wrong command line, even with -r, and the check after the loop shows that TREE is
  // untouched.
  for (const char* whole : {"/", "\\", "A:\\", ".", "TREE/..", "TREE/."}) {
    const CliRun refused = Run({"rm", "-r", whole});
    EXPECT_EQ(refused.status, 2) << whole;
    EXPECT_NE(refused.err.find("refusing to remove"), std::string::npos) << refused.err;
  }
  EXPECT_TRUE(DeviceHas("\\TREE\\ONE.TXT"));
  EXPECT_EQ(Run({"rm", "-r", "TREE", "A.TXT"}).status, 0);
  EXPECT_FALSE(DeviceHas("\\TREE\\SUB\\TWO.TXT"));
  EXPECT_FALSE(DeviceDirectory("\\TREE")) << "TREE is still there";
  EXPECT_FALSE(DeviceHas("\\A.TXT"));

  const CliRun without = Run({"mkdir", "X/Y"});
  EXPECT_EQ(without.status, 1);
  // With -p the missing parents are made, and X/Y, which exists by the time its turn comes, is no
  // error.
  EXPECT_EQ(Run({"mkdir", "-p", "X/Y/Z", "X/Y"}).status, 0);
  EXPECT_TRUE(DeviceDirectory("\\X\\Y\\Z"));
  // B.TXT is a file, so not even -p can make a directory below it.
  const CliRun onFile = Run({"mkdir", "-p", "B.TXT/Q"});
  EXPECT_EQ(onFile.status, 1);
  EXPECT_NE(onFile.err.find("mkdir B.TXT/Q"), std::string::npos) << onFile.err;
}

TEST_F(CliEveryday, LsJsonIsOneObjectAnEntryWithItsNameDecoded) {
  WithDevice([](vsim::Device& d) {
    // The bytes 0x83 0x5C are one Shift-JIS character whose second byte equals a backslash. Code
    // that splits paths byte by byte would cut the name there; the output must hold the character
    // whole, in UTF-8.
    d.State().disk.AddFile("\\TREE\\\x83\x5CQ.TXT", {'1', '2', '3'}, kDate, kTime, 0x01);
  });
  const CliRun run = Run({"ls", "--json", "-R", "TREE"});
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string time = ",\"time\":\"2025-04-18T12:00:00\",";
  // One object a line, without an enclosing array. Names are relative to TREE and joined with a
  // slash, unlike the backslash headings of the plain listing. The sizes follow from the contents:
  // "\TREE\ONE.TXT" has 13 characters and "\TREE\SUB\TWO.TXT" has 17.
  EXPECT_EQ(run.out, "{\"name\":\"SUB\",\"kind\":\"directory\",\"size\":0" + time +
                         "\"attributes\":[\"directory\"]}\n"
                         "{\"name\":\"ONE.TXT\",\"kind\":\"file\",\"size\":13" +
                         time +
                         "\"attributes\":[\"archive\"]}\n"
                         "{\"name\":\"EMPTY\",\"kind\":\"directory\",\"size\":0" +
                         time +
                         "\"attributes\":[\"directory\"]}\n"
                         "{\"name\":\"\xE3\x82\xBDQ.TXT\",\"kind\":\"file\",\"size\":3" +
                         time +
                         "\"attributes\":[\"read-only\"]}\n"
                         "{\"name\":\"SUB/TWO.TXT\",\"kind\":\"file\",\"size\":17" +
                         time + "\"attributes\":[\"archive\"]}\n");
}

TEST_F(CliEveryday, NoClobberAndUpdateLeaveTheNewerFileAlone) {
  const int64_t deviceTime = q417::LocalTimeFromDos(kDate, kTime);
  const auto setTime = [&](const std::string& name, int64_t t) {
    // Access time first, then modification time; both get the same value.
    const struct timespec times[2] = {{static_cast<time_t>(t), 0}, {static_cast<time_t>(t), 0}};
    ::utimensat(AT_FDCWD, Path(name).c_str(), times, 0);
  };
  struct Row {
    std::vector<std::string> args;
    int64_t localTime;  // of the PC file "A.TXT", which holds "pc"
    bool pcCopied;      // the device's file came down
    bool deviceCopied;  // the PC's file went up
  };
  // With -u a copy needs a source that is strictly newer: equal times copy nothing in either
  // direction, an hour's difference does. With -n the times don't matter, only whether the target
  // exists, so the last row uploads to the new name. A skipped copy still ends with 0.
  const std::vector<Row> rows = {
      {{"get", "-n", "A.TXT"}, deviceTime - 3600, false, false},
      {{"get", "-u", "A.TXT"}, deviceTime, false, false},
      {{"get", "-u", "A.TXT"}, deviceTime - 3600, true, false},
      {{"put", "-n", "A.TXT"}, deviceTime + 3600, false, false},
      {{"put", "-u", "A.TXT"}, deviceTime, false, false},
      {{"put", "-u", "A.TXT"}, deviceTime + 3600, false, true},
      {{"put", "-n", "A.TXT", "NEW.TXT"}, deviceTime, false, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(row.args));
    // Written afresh for each row, since a put that succeeds leaves "pc" in the device's file.
    WithDevice([](vsim::Device& d) { d.State().disk.WriteFile("\\A.TXT", Bytes("\\A.TXT"), kDate, kTime, 0x20); });
    WriteFile(Path("A.TXT"), "pc");
    setTime("A.TXT", row.localTime);
    const CliRun run = Run(row.args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFile(Path("A.TXT")), row.pcCopied ? "\\A.TXT" : "pc");
    // A fourth argument is the name on the device; without one the upload goes to A.TXT.
    const std::string target = row.args.size() > 3 ? "\\" + row.args[3] : "\\A.TXT";
    EXPECT_EQ(DeviceFile(target) == Bytes("pc"), row.deviceCopied);
  }
}

TEST_F(CliEveryday, StandardOutputAndInputCarryWholeFilesOnly) {
  ASSERT_EQ(::mkdir(Path("tmp").c_str(), 0700), 0);
  // A temporary folder of the test's own, so that the last check can see whatever a run leaves
  // behind.
  SetEnvironment("TMPDIR=" + Path("tmp"));
  const CliRun out = Run({"get", "A.TXT", "-"});
  EXPECT_EQ(out.status, 0) << out.err;
  EXPECT_EQ(out.out, "\\A.TXT");
  const CliRun missing = Run({"get", "NOPE.TXT", "-"});
  EXPECT_EQ(missing.status, 1);
  // The reader of a pipe gets no bytes at all from a failed get, and the status tells the failure.
  EXPECT_EQ(missing.out, "");

  const CliRun in = Run({"put", "-", "IN.TXT"}, "from a pipe\n");
  EXPECT_EQ(in.status, 0) << in.err;
  EXPECT_EQ(DeviceFile("\\IN.TXT"), Bytes("from a pipe\n"));
  // Standard input has no file name to take over, so the name on the device must be given.
  const CliRun noName = Run({"put", "-"}, "x");
  EXPECT_EQ(noName.status, 2);
  // A long name is given a short one in a folder that must be listed first; when that fails,
  // the message names standard input as the user did, not the file that held it meanwhile.
  const CliRun noFolder = Run({"put", "-", "NOPE/LongFileName.txt"}, "x");
  EXPECT_EQ(noFolder.status, 1);
  EXPECT_EQ(noFolder.err.rfind("vantrel: put -: ls NOPE/", 0), 0u) << noFolder.err;
  EXPECT_EQ(noFolder.err.find(Path("tmp")), std::string::npos) << noFolder.err;
  // Nothing is left in the temporary folder either way.
  EXPECT_EQ(FolderNames(folder + "/tmp"), std::vector<std::string>{});
}

TEST_F(CliEveryday, VersionRelativePortAndClockForms) {
  const CliRun version = RunBare({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string("vantrel ") + q417_version() + "\nlibq417tov32 " + q417_version() + "\n");

  // The link lies in the folder the command runs in, so "line" works as a port only if it is
  // resolved from there.
  ASSERT_EQ(::symlink(device->SlavePath().c_str(), Path("line").c_str()), 0);
  const CliRun relative = RunBare({"--port", "line", "ls", "A.TXT"});
  EXPECT_EQ(relative.status, 0) << relative.err;
  EXPECT_EQ(relative.out, "A.TXT\n");

  EXPECT_EQ(Run({"time", "--set", "2024-02-29 13:14:16"}).status, 0);
  // The last digit of the seconds is left open, so any reading from 13:14:10 to 13:14:19 passes.
  EXPECT_NE(Run({"time"}).out.find("2024-02-29 13:14:1"), std::string::npos);
  const uint32_t sets = Requests(q417::OP_STIME);
  // No leap day in 2023, no hour 24, and the first date again in the compact form. The request
  // count taken before the loop must not change, which shows that each is refused on the PC.
  for (const char* impossible : {"2023-02-29 00:00:00", "2024-01-01 24:00:00", "230229000000"}) {
    const CliRun run = Run({"time", "--set", impossible});
    EXPECT_EQ(run.status, 2) << impossible;
  }
  EXPECT_EQ(Requests(q417::OP_STIME), sets) << "an impossible time reached the device";
}

TEST_F(CliEveryday, BackupSaysWhatItWouldDoAndMirrorsOnlyAfterEverythingElse) {
  const CliRun dry = Run({"backup", "--dry-run", "--delete", "bk"});
  EXPECT_EQ(dry.status, 0) << dry.err;
  EXPECT_EQ(dry.out.find("would copy A.TXT\n"), 0u) << dry.out;
  EXPECT_NE(dry.out.find("would copy TREE\\SUB\\TWO.TXT\n"), std::string::npos) << dry.out;
  // The five files of SetUp; directories are not counted.
  EXPECT_NE(dry.out.find("backup: would be 5 transferred"), std::string::npos) << dry.out;
  struct stat st {};
  EXPECT_NE(::stat(Path("bk").c_str(), &st), 0) << "a dry run made the folder";

  EXPECT_EQ(Run({"backup", "-q", "bk"}).out, "");
  WriteFile(Path("bk/EXTRA.TXT"), "only on the PC");
  // Like EXTRA.TXT it is missing on the device, but the exclude pattern must protect it from
  // --delete.
  WriteFile(Path("bk/KEEP.TMP"), "excluded");
  const CliRun verbose = Run({"backup", "-v", "--delete", "--exclude", "*.TMP", "bk"});
  EXPECT_EQ(verbose.status, 0) << verbose.err;
  EXPECT_NE(verbose.out.find("up to date A.TXT\n"), std::string::npos) << verbose.out;
  EXPECT_NE(verbose.out.find("delete bk/EXTRA.TXT\n"), std::string::npos) << verbose.out;
  EXPECT_NE(verbose.out.find(", 1 deleted"), std::string::npos) << verbose.out;
  EXPECT_EQ(ReadFile(Path("bk/EXTRA.TXT")), "");
  EXPECT_EQ(ReadFile(Path("bk/KEEP.TMP")), "excluded");

  // A failure on the way leaves the mirror's removals undone.
  WriteFile(Path("bk/EXTRA.TXT"), "only on the PC");
  // All downloads now fail. The other files are up to date from the earlier runs, so NEW.TXT is
  // the only one that needs a download and the summary counts exactly one failure.
  device->UpdateFaults([](vsim::Faults& f) { f.statusFor[q417::OP_DOWNLOAD] = 5; });
  WithDevice([](vsim::Device& d) { d.State().disk.AddFile("\\NEW.TXT", {'n'}, kDate, kTime); });
  const CliRun failed = Run({"backup", "-q", "--delete", "bk"});
  EXPECT_EQ(failed.status, 1);
  EXPECT_NE(failed.out.find("1 failed"), std::string::npos) << "-q still tells a failure: " << failed.out;
  EXPECT_EQ(ReadFile(Path("bk/EXTRA.TXT")), "only on the PC");
  device->UpdateFaults([](vsim::Faults& f) { f.statusFor.clear(); });

  // Verbose and quiet contradict each other and are refused as a wrong command line.
  EXPECT_EQ(Run({"backup", "-v", "-q", "bk"}).status, 2);
}

TEST_F(CliEveryday, RestoreMirrorRemovesFromTheDeviceWhatTheFolderNoLongerHas) {
  // The backup makes the folder match the device, so what is removed from the folder next is the
  // only difference the mirror should find.
  ASSERT_EQ(Run({"backup", "-q", "bk"}).status, 0);
  ::unlink(Path("bk/B.TXT").c_str());
  std::filesystem::remove_all(Path("bk/TREE/SUB"));
  const CliRun dry = Run({"restore", "--dry-run", "--delete", "bk"});
  EXPECT_EQ(dry.status, 0) << dry.err;
  EXPECT_NE(dry.out.find("would delete B.TXT\n"), std::string::npos) << dry.out;
  EXPECT_NE(dry.out.find("would delete TREE\\SUB\n"), std::string::npos) << dry.out;
  // The dry run named the file but must not have deleted it.
  EXPECT_TRUE(DeviceHas("\\B.TXT"));
  const CliRun run = Run({"restore", "-q", "--delete", "bk"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_FALSE(DeviceHas("\\B.TXT"));
  EXPECT_FALSE(DeviceHas("\\TREE\\SUB\\TWO.TXT"));
  // The directory itself goes too, not just the file in it.
  EXPECT_FALSE(DeviceDirectory("\\TREE\\SUB"));
  EXPECT_TRUE(DeviceHas("\\A.TXT"));
  // An empty directory survives the round trip: the backup made it on the PC, so the mirror finds
  // it there and leaves the device's alone.
  EXPECT_TRUE(DeviceDirectory("\\TREE\\EMPTY"));
}

}  // namespace
}  // namespace vantrel::testing
