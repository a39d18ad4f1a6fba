// Device names against the emulated device: names DOS sees as one never overwrite each other,
// names that are not 8.3 get a short name (or a refusal that spells out the rule), a trailing
// separator names a directory for every command, every operand of rm and mkdir is done, and
// device errors say what they mean and what to do.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>

#include "cli_fixture.h"
#include "link/protocol.h"

namespace vantrel::testing {
namespace {

class CliNames : public CliFixture {
 protected:
  // The tests count on exactly this disk: one file in the root, and TREE with an empty SUB and one
  // file. Adding an entry here changes the listings, folder counts and transfer totals they
  // expect.
  void SetUp() override {
    CliFixture::SetUp();
    WithDevice([](vsim::Device& d) {
      d.State().disk.AddFile("\\HELLO.TXT", kHello, 0x5A92, 0x6000);
      d.State().disk.MakeDirectory("\\TREE");
      d.State().disk.MakeDirectory("\\TREE\\SUB");
      d.State().disk.AddFile("\\TREE\\F.TXT", kHello, 0x5A92, 0x6000);
    });
  }
};

TEST_F(CliNames, NamesThatDifferInCaseAreOneDeviceNameAndTheSecondIsAClash) {
  ::mkdir(Path("notes").c_str(), 0700);
  WriteFile(Path("notes/NOTE.TXT"), "upper");
  WriteFile(Path("notes/note.txt"), "lower");
  WriteFile(Path("notes/other.txt"), "other");
  // NOTES does not exist on the device yet, so put -r has to make it. The clash arises among the
  // PC names themselves, not with a file that was there before.
  CliRun run = Run({"put", "-r", "notes", "NOTES"});
  EXPECT_EQ(run.status, 6) << run.err;
  // The ten bytes are "upper" and "other", five each. The clashing file counts as failed and does
  // not stop the files after it.
  EXPECT_EQ(run.out, "put: 2 transferred (10 bytes), 0 up to date, 0 excluded, 1 failed\n");
  EXPECT_NE(run.err.find("vantrel: put notes/note.txt: result -16: "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("name clash: DOS names ignore case, and NOTE.TXT was already given"), std::string::npos);
  EXPECT_EQ(DeviceFile("\\NOTES\\NOTE.TXT"), Bytes("upper")) << "the first is kept, never overwritten";
  EXPECT_EQ(DeviceFile("\\NOTES\\OTHER.TXT"), Bytes("other"));
  // Again: the first is up to date, the second still a clash.
  run = Run({"put", "-r", "notes", "NOTES"});
  EXPECT_EQ(run.status, 6);
  EXPECT_EQ(run.out, "put: 0 transferred (0 bytes), 2 up to date, 0 excluded, 1 failed\n");
}

TEST_F(CliNames, ABackupKeepsOneCopyOfEachDeviceFileWhateverTheCaseOfItsPcName) {
  ::mkdir(Path("backup").c_str(), 0700);
  WriteFile(Path("backup/LongName.txt"), "long");
  // LongName has just eight characters, so the name is 8.3 apart from its case and goes up as
  // LONGNAME.TXT, with no ~1.
  ASSERT_EQ(Run({"restore", "backup"}).status, 0);
  ASSERT_TRUE(DeviceFile("\\LONGNAME.TXT"));
  CliRun run = Run({"backup", "backup"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("1 up to date"), std::string::npos) << run.out;
  // A backup that compared names by case would put a LONGNAME.TXT beside LongName.txt. The other
  // entries are what SetUp placed on the device, and the names file that the runs keep in the
  // folder.
  EXPECT_EQ(FolderNames(Path("backup")),
            (std::vector<std::string>{".vantrel-names", "HELLO.TXT", "LongName.txt", "TREE"}));
  // A change on the device comes into that same file.
  WithDevice(
      [](vsim::Device& d) { d.State().disk.WriteFile("\\LONGNAME.TXT", Bytes("changed"), 0x5A93, 0x6000, 0x20); });
  ASSERT_EQ(Run({"backup", "backup"}).status, 0);
  EXPECT_EQ(ReadFile(Path("backup/LongName.txt")), "changed");
  // Still four entries: the changed contents went into LongName.txt and not into a new file under
  // the device's spelling.
  EXPECT_EQ(FolderNames(Path("backup")).size(), 4u);
}

TEST_F(CliNames, LongNamesGetAShortNameUniqueInTheirDirectory) {
  WriteFile(Path("LongFileName.txt"), "first");
  CliRun run = Run({"put", "LongFileName.txt"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "LongFileName.txt -> LONGFI~1.TXT\n");
  EXPECT_EQ(DeviceFile("\\LONGFI~1.TXT"), Bytes("first"));
  // The same file again finds its copy; another long name with the same start gets ~2.
  run = Run({"put", "LongFileName.txt"});
  EXPECT_EQ(run.out, "LongFileName.txt -> LONGFI~1.TXT\n");
  WriteFile(Path("LongFileOther.txt"), "second");
  // Numbers are given per directory: ~1 is taken in the root but free in TREE, so the same PC file
  // is LONGFI~1.TXT there and LONGFI~2.TXT in the root.
  run = Run({"put", "LongFileOther.txt", "TREE/"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "TREE/LongFileOther.txt -> TREE\\LONGFI~1.TXT\n");
  run = Run({"put", "LongFileOther.txt"});
  EXPECT_EQ(run.out, "LongFileOther.txt -> LONGFI~2.TXT\n");
  EXPECT_EQ(DeviceFile("\\LONGFI~1.TXT"), Bytes("first")) << "never overwritten by another file";

  // Off: refused before the device is contacted, with the rule.
  const uint32_t negotiations = Negotiations();
  // The counter was read just before this run because the puts above have already negotiated. Only
  // an unchanged count shows that the refusal came without contacting the device.
  run = Run({"put", "--no-short-names", "LongFileName.txt"});
  EXPECT_EQ(run.status, 6);
  EXPECT_NE(run.err.find("LongFileName.txt is not an 8.3 name (device names are 8.3: at most 8 characters, a dot, "
                         "at most 3 characters"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(Negotiations(), negotiations);
}

TEST_F(CliNames, TreesOfLongNamesAreIncremental) {
  ::mkdir(Path("pc").c_str(), 0700);
  ::mkdir(Path("pc/Long Folder Name").c_str(), 0700);
  // Without its blank the name shortens to REPORT~1.TXT, which a file in pc already bears as its
  // real name. Inside the long-named folder nothing competes, so ~1 is free there.
  WriteFile(Path("pc/Long Folder Name/Report 2026.txt"), "r");
  WriteFile(Path("pc/REPORT~1.TXT"), "literal");
  WriteFile(Path("pc/Report 2026.txt"), "top");
  CliRun run = Run({"put", "-r", "pc", "PC"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The 8.3 name keeps its own: the long one takes ~2.
  EXPECT_EQ(DeviceFile("\\PC\\REPORT~1.TXT"), Bytes("literal"));
  EXPECT_EQ(DeviceFile("\\PC\\REPORT~2.TXT"), Bytes("top"));
  EXPECT_EQ(DeviceFile("\\PC\\LONGFO~1\\REPORT~1.TXT"), Bytes("r"));
  EXPECT_NE(run.out.find("pc/Report 2026.txt -> PC\\REPORT~2.TXT\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("pc/Long Folder Name -> PC\\LONGFO~1\n"), std::string::npos) << run.out;
  // The second run has to find REPORT~2.TXT again as the copy of the long name. Giving out a fresh
  // number would send the file once more and leave a third REPORT on the device.
  run = Run({"put", "-r", "pc", "PC"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "put: 0 transferred (0 bytes), 3 up to date, 0 excluded\n");
}

TEST_F(CliNames, ATrailingSeparatorNamesTheDirectoryForEveryCommand) {
  WriteFile(Path("local.txt"), "x");
  struct Row {
    std::vector<std::string> args;
    std::string out;
  };
  // The rows run in order and build on each other: cp puts HELLO.TXT into SUB, mv takes it up to
  // TREE, and so get -r finds two files there. The last row names the root outright, because the
  // cd before it has moved the device's current directory. Its listing lacks NEW, which rmdir took
  // away.
  const std::vector<Row> rows = {
      {{"ls", "TREE/"}, "SUB/\nF.TXT\n"},
      {{"ls", "TREE\\"}, "SUB/\nF.TXT\n"},
      {{"cp", "HELLO.TXT", "TREE/SUB/"}, ""},
      {{"mv", "TREE/SUB/HELLO.TXT", "TREE/"}, ""},
      {{"mkdir", "NEW/", "NEW2\\"}, ""},
      {{"rmdir", "NEW/"}, ""},
      {{"put", "local.txt", "NEW2/"}, ""},
      {{"get", "NEW2/LOCAL.TXT/", "back.txt"}, ""},
      {{"rm", "NEW2/LOCAL.TXT/"}, ""},
      {{"get", "-r", "TREE/", "tree"}, "get: 2 transferred"},
      {{"cd", "TREE/SUB/"}, ""},
      {{"ls", "/"}, "HELLO.TXT\nTREE/\nNEW2/\n"},
  };
  for (const Row& row : rows) {
    std::string shown;
    for (const std::string& a : row.args) shown += a + " ";
    SCOPED_TRACE(shown);
    const CliRun run = Run(row.args);
    EXPECT_EQ(run.status, 0) << run.err;
    // A match at position 0 makes this a prefix test, so a row with an empty text accepts whatever
    // the command prints.
    EXPECT_EQ(run.out.rfind(row.out, 0), 0u) << run.out;
  }
  // The mv moved the file and did not copy it: it is in TREE and gone from SUB.
  EXPECT_TRUE(DeviceFile("\\TREE\\HELLO.TXT"));
  EXPECT_FALSE(DeviceFile("\\TREE\\SUB\\HELLO.TXT"));
  EXPECT_EQ(ReadFile(Path("back.txt")), "x");
  EXPECT_EQ(ReadFile(Path("tree/F.TXT")), "hello\n");
  // The directory set by cd is kept on the device and outlives the process that set it.
  EXPECT_EQ(DeviceCurrentDirectory(), "\\TREE\\SUB");
}

TEST_F(CliNames, EveryOperandIsDoneAndTheWorstStatusIsTheResult) {
  WithDevice([](vsim::Device& d) {
    d.State().disk.AddFile("\\A.TXT", kHello, 0x5A92, 0x6000);
    d.State().disk.AddFile("\\B.TXT", kHello, 0x5A92, 0x6000);
  });
  // The missing name stands in the middle, so B.TXT is removed only if rm goes on after a failure.
  // The failure still decides the status.
  CliRun run = Run({"rm", "A.TXT", "NOPE.TXT", "B.TXT"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "vantrel: rm NOPE.TXT: result 2: File error! : 2: not found: no NOPE.TXT on the device (ls "
            "shows what is there)\n");
  EXPECT_FALSE(DeviceFile("\\A.TXT"));
  EXPECT_FALSE(DeviceFile("\\B.TXT"));

  // Two operands fail in different ways: TREE exists already, and the third is an emoji, which has
  // no CP932 form. X and Z stand on either side of them to show that both ends of the list are
  // done.
  run = Run({"mkdir", "X", "TREE", "\xF0\x9F\x98\x80", "Z"});
  EXPECT_EQ(run.status, 6) << "a name that cannot be sent is worse than a refusal";
  EXPECT_NE(run.err.find("vantrel: mkdir TREE: result 5: "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("cannot be written in CP932"), std::string::npos) << run.err;
  // One line for each operand that failed, and none for X and Z.
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 2);
  EXPECT_EQ(Run({"ls", "X"}).status, 0);
  EXPECT_EQ(Run({"ls", "Z"}).status, 0);
}

TEST_F(CliNames, DeviceErrorsSayWhatTheyMeanAndWhatToDo) {
  ::mkdir(Path("folder").c_str(), 0700);
  WriteFile(Path("local.txt"), "x");
  struct Row {
    std::vector<std::string> args;
    int status;
    std::string line;  // the end of the one stderr line
    // When set, the device answers this request with failingStatus, which gives an error that the
    // small disk of SetUp would not give by itself.
    std::optional<uint8_t> failingOp{};
    uint16_t failingStatus = 0;
  };
  // The device's number alone does not settle the advice: result 5 comes back for rm, get and
  // rmdir on TREE, and each command explains it in its own way. Each row expects a refusal, so
  // none relies on what an earlier one did.
  const std::vector<Row> rows = {
      {{"cp", "HELLO.TXT", "TREE/F.TXT"},
       1,
       "result 80: TAMRIX Error :No= 80 Check the input value.: file exists: TREE/F.TXT is there already: remove it "
       "first (rm TREE/F.TXT) to overwrite it"},
      {{"put", "local.txt"},
       1,
       "result 39: TAMRIX Error :No= 39 Check the input value.: disk full: the device's disk has no room left: remove "
       "files with rm (ls -l shows the bytes free)",
       q417::OP_UPLOAD,
       39},
      {{"cd", "NODIR/SUB"},
       1,
       "result 3: Path name is wrong. : 3: path not found: a directory on the way to NODIR/SUB is missing, or a "
       "name is not 8.3 (at most 8 characters, a dot, at most 3)"},
      {{"rm", "TREE"},
       1,
       "result 5: TAMRIX Error :No=  5 Check the input value.: access denied: TREE is a directory: "
       "use rm -r to remove it with all it holds, or rmdir for an empty one"},
      {{"get", "TREE/"},
       1,
       "result 5: TAMRIX Error :No=  5 Check the input value.: access denied: TREE is a "
       "directory: use -r (get -r TREE)"},
      {{"rmdir", "TREE"}, 1, "access denied: TREE is not empty, or is the root"},
      {{"get", "NOPE.TXT"},
       1,
       "result 2: Original file name is wrong. : 2: not found: no NOPE.TXT on the device (ls shows what is there)"},
  };
  for (const Row& row : rows) {
    std::string shown;
    for (const std::string& a : row.args) shown += a + " ";
    SCOPED_TRACE(shown);
    device->UpdateFaults([&](vsim::Faults& f) {
      // Cleared for each row, or the status 39 set for the upload would stay in force for the rows
      // after it.
      f.statusFor.clear();
      if (row.failingOp) f.statusFor[*row.failingOp] = row.failingStatus;
    });
    const CliRun run = Run(row.args);
    EXPECT_EQ(run.status, row.status);
    // Guards the next line: the offset subtracts the expected text and one newline from the size,
    // and would wrap round if the output were no longer than the text. An ASSERT is needed, as an
    // EXPECT would go on to the substr.
    ASSERT_GT(run.err.size(), row.line.size());
    EXPECT_EQ(run.err.substr(run.err.size() - row.line.size() - 1), row.line + "\n") << run.err;
    // Exactly one newline, so the explanation stands on the same line as the error and nothing
    // else is printed.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
}

TEST_F(CliNames, APcTargetThatCannotBeMadeIsFoundBeforeTheDeviceIsContacted) {
  // The test needs /missing to be absent on the machine that runs it. No command has run before
  // this one, so the negotiation count can be compared with zero.
  const CliRun run = Run({"get", "HELLO.TXT", "/missing/dir/x"});
  EXPECT_EQ(run.status, 6);
  EXPECT_EQ(run.err,
            "vantrel: get HELLO.TXT: result -16: PC input value is wrong. :-16 Check the input value.: "
            "cannot create /missing/dir/x: No such file or directory\n");
  EXPECT_EQ(Negotiations(), 0u);
}

}  // namespace
}  // namespace vantrel::testing
