// backup DIR and restore DIR as a pair: the folder's names file brings each device file back
// under the PC name it came from and keeps the short names restore gave, so repeated cycles
// change nothing; a file changed on both sides is a conflict; diff tells what either would do.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <sstream>

#include "cli_fixture.h"
#include "common/dos_time.h"
#include "link/protocol.h"

namespace vantrel::testing {
namespace {

// A DOS date holds the day in its low five bits, 18 here, so kDate + 1 to kDate + 4 are the days
// that follow, within the same month. Tests add to it to give an edit a stamp of its own.
constexpr uint16_t kDate = 0x5A92;
constexpr uint16_t kTime = 0x6000;
constexpr char kNames[] = ".vantrel-names";

// Long, Japanese and clashing names, one in a long-named folder, and an 8.3 one.
const char* const kPcFiles[] = {
    "Long name.txt",         "日本語のメモ.txt", "Report 2026 final.txt",
    "Report 2026 draft.txt", "SHORT.TXT",        "My Documents/Inner long name.txt",
};

// Every path below root, folders with a trailing '/', sorted.
std::vector<std::string> PcTree(const std::string& root) {
  // The iterator gives entries in no fixed order, so the paths are sorted before they are
  // compared. The order is by bytes: the dot of the names file comes first, capitals before small
  // letters, and the Japanese name last.
  std::vector<std::string> paths;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
    paths.push_back(std::filesystem::relative(entry.path(), root).string() + (entry.is_directory() ? "/" : ""));
  std::sort(paths.begin(), paths.end());
  return paths;
}

// The ASSERT leaves only this function. The calling test goes on, though it is marked as failed.
void SetTime(const std::string& path, int64_t seconds) {
  const struct timespec times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

class CliRoundTrip : public CliFixture {
 protected:
  void SetUp() override {
    CliFixture::SetUp();
    // Files made on the device itself.
    WithDevice([](vsim::Device& d) {
      // Eighteen bytes here and nine in F0009.TXT: the test of damaged names files writes these
      // sizes and this stamp into its lines, so they have to change together.
      d.State().disk.AddFile("\\DEV.TXT", Bytes("made on the device"), kDate, kTime);
      d.State().disk.MakeDirectory("\\NOTES");
      d.State().disk.AddFile("\\NOTES\\F0009.TXT", Bytes("note nine"), kDate, kTime);
    });
    ::mkdir(Path("rt").c_str(), 0700);
    ::mkdir(Path("rt/My Documents").c_str(), 0700);
    // Six files on the PC and two on the device make the eight that the summaries count once a
    // cycle has run.
    for (const char* name : kPcFiles) {
      WriteFile(Path("rt/") + name, std::string("contents of ") + name);
      SetTime(Path("rt/") + name, q417::LocalTimeFromDos(kDate, kTime));
    }
  }

  // Counts uploads and downloads on the device's side. Tests read it before and after a run to
  // show that no contents were sent, whatever the summary says.
  uint32_t Transfers() { return Requests(q417::OP_DOWNLOAD) + Requests(q417::OP_UPLOAD); }

  // Every path on the device (CP932), directories with a trailing '\'.
  std::vector<std::string> DeviceTree() {
    std::vector<std::string> paths;
    WithDevice([&](vsim::Device& d) {
      // A std::function, because the lambda has to call itself by name. It takes a directory with
      // its leading backslash, "\" for the root, and the paths it stores drop that backslash:
      // "\NOTES" gives "NOTES\F0009.TXT".
      std::function<void(const std::string&)> walk = [&](const std::string& dir) {
        std::vector<q417::DirEntry> entries;
        // The root already ends in a backslash, so its pattern is written out, or the separator
        // would be doubled.
        d.State().disk.List(dir == "\\" ? "\\*.*" : dir + "\\*.*", entries);
        for (const q417::DirEntry& e : entries) {
          const std::string name(reinterpret_cast<const char*>(e.name));
          // Following these two entries would lead back into the same directory or its parent, and
          // the walk would not end.
          if (name == "." || name == "..") continue;
          const bool directory = e.attributes & q417::kAttributeDirectory;
          paths.push_back(dir.substr(1) + (dir.size() > 1 ? "\\" : "") + name + (directory ? "\\" : ""));
          if (directory) walk(dir + (dir.size() > 1 ? "\\" : "") + name);
        }
      };
      walk("\\");
    });
    std::sort(paths.begin(), paths.end());
    return paths;
  }

  // A cycle: restore, then backup, both successful.
  void Cycle(const std::string& folder = "rt") {
    // Restore goes first, so that the PC's files are on the device when backup runs. Backup then
    // brings down what was made on the device, and both sides hold the same files. A failed ASSERT
    // ends only this helper, not the test that called it.
    const CliRun restored = Run({"restore", folder});
    ASSERT_EQ(restored.status, 0) << restored.out << restored.err;
    const CliRun backedUp = Run({"backup", folder});
    ASSERT_EQ(backedUp.status, 0) << backedUp.out << backedUp.err;
  }

  // One synchronised cycle, then NOTES\F0009.TXT changed on the sides asked for.
  void ChangeNote(bool onPc, bool onDevice) {
    // The cycle first settles whatever an earlier call left, so the edit that follows is the only
    // difference. The PC's edit is dated one day later and the device's two, and their lengths
    // differ as well, 16 and 20 bytes.
    Cycle();
    if (onPc) {
      WriteFile(Path("rt/NOTES/F0009.TXT"), "edited on the PC");
      SetTime(Path("rt/NOTES/F0009.TXT"), q417::LocalTimeFromDos(kDate + 1, kTime));
    }
    if (onDevice)
      WithDevice([](vsim::Device& d) {
        d.State().disk.WriteFile("\\NOTES\\F0009.TXT", Bytes("edited on the device"), kDate + 2, kTime, 0x20);
      });
  }
};

TEST_F(CliRoundTrip, CyclesBringEveryFileBackUnderItsOwnNameAndThenChangeNothing) {
  Cycle();
  const std::vector<std::string> pc = PcTree(Path("rt"));
  const std::vector<std::string> onDevice = DeviceTree();
  // Eight files, two folders and the names file. The long names are back as they were, and no
  // short name stands beside them.
  EXPECT_EQ(pc,
            (std::vector<std::string>{
                kNames, "DEV.TXT", "Long name.txt", "My Documents/", "My Documents/Inner long name.txt", "NOTES/",
                "NOTES/F0009.TXT", "Report 2026 draft.txt", "Report 2026 final.txt", "SHORT.TXT", "日本語のメモ.txt"}));
  // Three double-byte characters take six bytes, and with ~1 the Japanese stem fills all eight.
  // Both reports shorten to REPORT and are told apart by their number alone.
  EXPECT_EQ(onDevice, (std::vector<std::string>{"DEV.TXT", "LONGNA~1.TXT", "MYDOCU~1\\", "MYDOCU~1\\INNERL~1.TXT",
                                                "NOTES\\", "NOTES\\F0009.TXT", "REPORT~1.TXT", "REPORT~2.TXT",
                                                "SHORT.TXT", "\x93\xFA\x96{\x8C\xEA~1.TXT" /* 日本語~1.TXT */}));
  // Two files share the stem REPORT, so the contents are read as well: names that came back right
  // with the files swapped would pass the lists above.
  EXPECT_EQ(ReadFile(Path("rt/Report 2026 final.txt")), "contents of Report 2026 final.txt");

  // Two more rounds, as the first may still settle something. From here neither way may send a
  // byte, rename a file or give out a new short name.
  for (int cycle = 2; cycle <= 3; ++cycle) {
    SCOPED_TRACE(cycle);
    const uint32_t before = Transfers();
    const CliRun restored = Run({"restore", "rt"});
    EXPECT_EQ(restored.status, 0) << restored.err;
    EXPECT_EQ(restored.out, "restore: 0 transferred (0 bytes), 8 up to date, 0 excluded\n");
    const CliRun backedUp = Run({"backup", "rt"});
    EXPECT_EQ(backedUp.status, 0) << backedUp.err;
    EXPECT_EQ(backedUp.out, "backup: 0 transferred (0 bytes), 8 up to date, 0 excluded\n");
    EXPECT_EQ(Transfers(), before);
    EXPECT_EQ(PcTree(Path("rt")), pc);
    EXPECT_EQ(DeviceTree(), onDevice);
  }
}

TEST_F(CliRoundTrip, ALongNamedFileChangedOnThePcKeepsItsShortName) {
  Cycle();
  // The new text has 18 bytes, the old one 25, so the file differs in size as well as in contents.
  WriteFile(Path("rt/Long name.txt"), "longer than it was");
  const CliRun run = Run({"restore", "rt"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "rt/Long name.txt -> LONGNA~1.TXT\nrestore: 1 transferred (18 bytes), 7 up to date, 0 excluded\n");
  EXPECT_EQ(DeviceFile("\\LONGNA~1.TXT"), Bytes("longer than it was"));
  // Had the pairing of long and short name been lost, ~1 would have looked like another file's
  // name and this one would have gone up as ~2.
  EXPECT_FALSE(DeviceStat("\\LONGNA~2.TXT"));
}

TEST_F(CliRoundTrip, AFileChangedOnBothSidesIsAConflictEitherWayUntilForced) {
  ChangeNote(true, true);
  struct Row {
    const char* command;
    const char* forcedCopy;  // what --force leaves on both sides
    uint16_t deviceDate;     // the device's edit, new each time
  };
  // The second row needs a later date than the first. After the forced backup both sides hold the
  // device's text dated kDate + 3, and writing the same text with the same date again would change
  // nothing, so no conflict would arise.
  const Row rows[] = {{"backup", "edited on the device", kDate + 3}, {"restore", "edited on the PC", kDate + 4}};
  // This loop uses only the command of each row. Both ways meet the same conflict, so the first
  // must leave files and record alone for the second to find it again.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.command);
    const uint32_t before = Transfers();
    const CliRun run = Run({row.command, "rt"});
    EXPECT_EQ(run.status, 8) << run.err;
    EXPECT_NE(run.err.find("vantrel: conflict NOTES\\F0009.TXT: changed on the PC and on the device; left as it is"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.out.find(", 1 conflict\n"), std::string::npos) << run.out;
    EXPECT_EQ(Transfers(), before);
    EXPECT_EQ(ReadFile(Path("rt/NOTES/F0009.TXT")), "edited on the PC");
    EXPECT_EQ(DeviceFile("\\NOTES\\F0009.TXT"), Bytes("edited on the device"));
  }
  // The conflict is kept in the names file until one side is taken.
  EXPECT_EQ(Run({"backup", "rt"}).status, 8);

  for (const Row& row : rows) {
    SCOPED_TRACE(row.command);
    // Each case from a conflict of its own.
    WriteFile(Path("rt/NOTES/F0009.TXT"), "edited on the PC");
    SetTime(Path("rt/NOTES/F0009.TXT"), q417::LocalTimeFromDos(kDate + 1, kTime));
    WithDevice([&](vsim::Device& d) {
      d.State().disk.WriteFile("\\NOTES\\F0009.TXT", Bytes("edited on the device"), row.deviceDate, kTime, 0x20);
    });
    // Force takes the side the command copies from: backup leaves the device's text on both sides,
    // restore the PC's.
    const CliRun forced = Run({row.command, "--force", "rt"});
    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_EQ(ReadFile(Path("rt/NOTES/F0009.TXT")), row.forcedCopy);
    EXPECT_EQ(DeviceFile("\\NOTES\\F0009.TXT"), Bytes(row.forcedCopy));
    // Both sides agree again: neither way copies anything.
    EXPECT_NE(Run({"backup", "rt"}).out.find("backup: 0 transferred"), std::string::npos);
    EXPECT_NE(Run({"restore", "rt"}).out.find("restore: 0 transferred"), std::string::npos);
  }
}

TEST_F(CliRoundTrip, AChangeOnTheTargetOnlyIsSkippedAndTheOtherWayTakesIt) {
  struct Row {
    bool onPc;
    const char* skipping;  // the command that leaves the change alone
    const char* skipLine;  // its -v line
    const char* carrying;  // the command that carries it over
    const char* contents;
  };
  // Each row is one direction: the command that would overwrite the newer side leaves it alone and
  // names the other command, which then carries the change over.
  const Row rows[] = {
      {true, "backup", "skip NOTES\\F0009.TXT: changed on the PC only; restore sends it\n", "restore",
       "edited on the PC"},
      {false, "restore", "skip NOTES\\F0009.TXT: changed on the device only; backup brings it\n", "backup",
       "edited on the device"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.skipping);
    // Exactly one side is edited. The cycle inside also brings the two sides together after the
    // previous row.
    ChangeNote(row.onPc, !row.onPc);
    const CliRun skipped = Run({row.skipping, "-v", "rt"});
    // A skip is no failure: the status is 0, while a conflict gives 8.
    EXPECT_EQ(skipped.status, 0) << skipped.err;
    EXPECT_NE(skipped.out.find(row.skipLine), std::string::npos) << skipped.out;
    EXPECT_NE(skipped.out.find(", 1 skipped\n"), std::string::npos) << skipped.out;
    const CliRun carried = Run({row.carrying, "rt"});
    EXPECT_EQ(carried.status, 0) << carried.err;
    EXPECT_NE(carried.out.find(" 1 transferred"), std::string::npos) << carried.out;
    EXPECT_EQ(ReadFile(Path("rt/NOTES/F0009.TXT")), row.contents);
    EXPECT_EQ(DeviceFile("\\NOTES\\F0009.TXT"), Bytes(row.contents));
  }
}

TEST_F(CliRoundTrip, DiffTellsWhatEitherWayWouldDoAndTransfersNothing) {
  // Before anything: every PC file would go up, every device file down.
  CliRun diff = Run({"diff", "rt"});
  EXPECT_EQ(diff.status, 1) << diff.err;
  EXPECT_NE(diff.out.find("backup: would copy DEV.TXT\n"), std::string::npos) << diff.out;
  EXPECT_NE(diff.out.find("restore: would copy LONGNA~1.TXT\n"), std::string::npos) << diff.out;
  EXPECT_NE(diff.out.find("restore: would mkdir MYDOCU~1\n"), std::string::npos) << diff.out;
  EXPECT_EQ(Transfers(), 0u);

  Cycle();
  const uint32_t before = Transfers();
  diff = Run({"diff", "rt"});
  // Status 0 and no output mean that the sides agree. Differences give 1, and a folder that does
  // not exist gives 6, so a script can tell them apart.
  EXPECT_EQ(diff.status, 0) << diff.err;
  EXPECT_EQ(diff.out, "");

  WriteFile(Path("rt/NOTES/F0009.TXT"), "edited on the PC");
  SetTime(Path("rt/NOTES/F0009.TXT"), q417::LocalTimeFromDos(kDate + 1, kTime));
  // Three kinds of difference at once: F0009.TXT edited on both sides, NEW.TXT only on the device,
  // and SHORT.TXT changed only on the PC.
  WithDevice([](vsim::Device& d) {
    d.State().disk.WriteFile("\\NOTES\\F0009.TXT", Bytes("edited on the device"), kDate + 2, kTime, 0x20);
    d.State().disk.AddFile("\\NEW.TXT", Bytes("new"), kDate, kTime);
  });
  WriteFile(Path("rt/SHORT.TXT"), "changed");
  diff = Run({"diff", "rt"});
  EXPECT_EQ(diff.status, 1) << diff.err;
  EXPECT_EQ(diff.out,
            "backup: would copy NEW.TXT\n"
            "conflict NOTES\\F0009.TXT: changed on the PC and on the device\n"
            "restore: would copy SHORT.TXT\n");
  EXPECT_EQ(Transfers(), before);
  EXPECT_EQ(ReadFile(Path("rt/NOTES/F0009.TXT")), "edited on the PC");

  // An empty directory only one side has is a difference too.
  ASSERT_EQ(Run({"backup", "--force", "rt"}).status, 0);
  // After the forced backup and this restore nothing differs any more, so the empty directory made
  // next is the only line diff may print.
  ASSERT_EQ(Run({"restore", "rt"}).status, 0);
  WithDevice([](vsim::Device& d) { d.State().disk.MakeDirectory("\\EMPTY"); });
  diff = Run({"diff", "rt"});
  EXPECT_EQ(diff.status, 1) << diff.err;
  EXPECT_EQ(diff.out, "backup: would mkdir rt/EMPTY\n");
  ASSERT_EQ(Run({"backup", "rt"}).status, 0);
  EXPECT_EQ(Run({"diff", "rt"}).status, 0);

  EXPECT_EQ(Run({"diff", "missing"}).status, 6);
  EXPECT_NE(Run({"--help"}).out.find("  diff"), std::string::npos);
}

TEST_F(CliRoundTrip, LogAppendsALinePerActionWithTheTime) {
  ChangeNote(true, true);
  WithDevice([](vsim::Device& d) { d.State().disk.AddFile("\\NEW.TXT", Bytes("new"), kDate, kTime); });
  // EXTRA.TXT exists only on the PC, which makes it what --delete would remove in a backup. The
  // conflict over F0009.TXT in the same run is what keeps it.
  WriteFile(Path("rt/EXTRA.TXT"), "only on the PC");
  WriteFile(Path("rt/SHORT.TXT"), "changed");
  EXPECT_EQ(Run({"backup", "--log", "log.txt", "--delete", "rt"}).status, 8);
  // A dry run does nothing and logs nothing; a second run appends.
  EXPECT_EQ(Run({"backup", "--log", "log.txt", "--dry-run", "rt"}).status, 8);
  EXPECT_EQ(Run({"restore", "--log", "log.txt", "--force", "rt"}).status, 0);
  std::istringstream lines(ReadFile(Path("log.txt")));
  std::vector<std::string> actions;
  // Local time with its offset as four digits and no colon, then a blank. The group takes the rest
  // of the line, so the actions can be compared without their times.
  const std::regex stamp(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d{4} (.*)$)");
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, stamp)) << line;
    actions.push_back(m[1]);
  }
  // Three lines from the backup and three from the forced restore, with none from the dry run
  // between them. NEW.TXT is missing from the restore's lines because the backup had already
  // brought it to the PC.
  EXPECT_EQ(actions, (std::vector<std::string>{
                         "backup copy NEW.TXT",
                         "backup conflict NOTES\\F0009.TXT: changed on the PC and on the device",
                         "backup skip SHORT.TXT: changed on the PC only; restore sends it",
                         "restore copy EXTRA.TXT",
                         "restore copy NOTES\\F0009.TXT",
                         "restore copy SHORT.TXT",
                     }));
  // --delete left the PC's extra alone after the conflict, as after any failure.
  EXPECT_EQ(ReadFile(Path("rt/EXTRA.TXT")), "only on the PC");

  // The log's folder does not exist. A log that cannot be opened fails the command and is not
  // passed over.
  const CliRun refused = Run({"backup", "--log", Path("missing/log.txt"), "rt"});
  EXPECT_EQ(refused.status, 6);
  EXPECT_NE(refused.err.find("cannot open"), std::string::npos) << refused.err;
}

TEST_F(CliRoundTrip, AFolderWithoutTheNamesFileFindsItsCopiesAndGetsOne) {
  Cycle();
  const std::vector<std::string> pc = PcTree(Path("rt"));
  const std::vector<std::string> onDevice = DeviceTree();
  // Takes away the record of which short name belongs to which long one, while the files on both
  // sides stay as they are.
  ASSERT_EQ(::unlink(Path(std::string("rt/") + kNames).c_str()), 0);
  const uint32_t before = Transfers();
  const CliRun backedUp = Run({"backup", "rt"});
  EXPECT_EQ(backedUp.status, 0) << backedUp.err;
  EXPECT_EQ(backedUp.out, "backup: 0 transferred (0 bytes), 8 up to date, 0 excluded\n");
  EXPECT_EQ(PcTree(Path("rt")), pc) << "the names file is written again, nothing else";
  // Restore now works from the rewritten file. An unchanged device tree shows that the old short
  // names were found again and no second set was made.
  const CliRun restored = Run({"restore", "rt"});
  EXPECT_EQ(restored.out, "restore: 0 transferred (0 bytes), 8 up to date, 0 excluded\n");
  EXPECT_EQ(DeviceTree(), onDevice);
  EXPECT_EQ(Transfers(), before);
}

TEST_F(CliRoundTrip, ANamesFileThatCannotBeTrustedIsLeftOutLineByLine) {
  const std::string names = Path(std::string("rt/") + kNames);
  WriteFile(Path("outside.txt"), "not to be touched");
  // Eight of the ten lines cannot be read. The two that pair the wrong names do parse, and they
  // carry the true size and stamp of the device file, so only the files themselves show that the
  // pairing is false.
  const std::string lines[] = {
      "f\tDEV.TXT\t../outside.txt\t18\t5A92\t6000",               // a PC path out of the folder
      "f\tDEV.TXT\t/etc/passwd\t18\t5A92\t6000",                  // an absolute one
      "f\t..\\x2fDEV.TXT\tDEV.TXT\t18\t5A92\t6000",               // not an 8.3 device path
      "f\tDEV.TXT\tSHORT.TXT\t18\t5A92\t6000",                    // parses, but pairs two files' names
      "f\tNOTES/F0009.TXT\tLong name.txt\t9\t5A92\t6000",         // the same, in another folder
      "x\tA.TXT\tA.TXT\t1\t5A92\t6000",                           // no such kind
      "f\tA.TXT\tA.TXT\t99999999999\t5A92\t6000",                 // a size out of range
      "f\tA.TXT\tA.TXT\t1\t5A92",                                 // a field missing
      "f\tA.TXT\tA\\qB\t1\t5A92\t6000",                           // an escape that is none
      "f\tB.TXT\t" + std::string(5000, 'b') + "\t1\t5A92\t6000",  // a line too long
  };
  std::string text = "# vantrel names 1\n";
  for (const std::string& line : lines) text += line + "\n";
  WriteFile(names, text);
  CliRun run = Run({"backup", "rt"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("rt/.vantrel-names: 8 lines left out (line 2: no PC path inside the folder)"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(ReadFile(Path("outside.txt")), "not to be touched");
  // SHORT.TXT was paired with DEV.TXT in a line that parses. Following it would have put the
  // device's text into the wrong PC file.
  EXPECT_EQ(ReadFile(Path("rt/SHORT.TXT")), "contents of SHORT.TXT");
  EXPECT_EQ(ReadFile(Path("rt/DEV.TXT")), "made on the device");
  EXPECT_EQ(ReadFile(Path("rt/NOTES/F0009.TXT")), "note nine");
  // Rewritten with what the run found; the next run has nothing to say.
  run = Run({"restore", "rt"});
  // Silence here shows that the backup replaced the damaged file with one that reads without
  // complaint.
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(DeviceFile("\\NOTES\\F0009.TXT"), Bytes("note nine"));

  // Not a file, a link to one outside, or too big: not read, and the run goes on.
  struct Kind {
    const char* what;
    std::function<void()> make;
  };
  const Kind kinds[] = {
      {"folder", [&] { ASSERT_EQ(::mkdir(names.c_str(), 0700), 0); }},
      {"link", [&] { ASSERT_EQ(::symlink(Path("outside.txt").c_str(), names.c_str()), 0); }},
      {"huge",
       [&] {
         WriteFile(names, "");
         // Nine mebibytes by length only: truncate extends the empty file without writing data, so
         // the test stays quick.
         ASSERT_EQ(::truncate(names.c_str(), 9 << 20), 0);
       }},
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.what);
    // Clears whichever kind the last round left, a folder, a link or a file. For a link it removes
    // the link and not its target, so outside.txt survives for the check below.
    std::filesystem::remove_all(names);
    kind.make();
    run = Run({"backup", "rt"});
    EXPECT_NE(run.err.find(".vantrel-names"), std::string::npos) << run.err;
    // Writing the names file through the link would have replaced this text.
    EXPECT_EQ(ReadFile(Path("outside.txt")), "not to be touched");
    EXPECT_EQ(ReadFile(Path("rt/Long name.txt")), "contents of Long name.txt");
  }
  std::filesystem::remove_all(names);
  // The names file never goes to the device.
  EXPECT_EQ(Run({"restore", "rt"}).status, 0);
  // If it were sent, .vantrel-names would get a short name beginning with VANTRE, as a leading dot
  // is dropped, so part of that stem is enough to look for.
  for (const std::string& path : DeviceTree()) EXPECT_EQ(path.find("VANTR"), std::string::npos) << path;
}

TEST_F(CliRoundTrip, NamesWithTabsAndNewlinesKeepTheirLine) {
  // Tabs separate the fields of the names file and a newline ends a line, so either of them
  // written raw would break the entry. The backslash marks an escape and has to be escaped too.
  WriteFile(Path("rt/tab\there.txt"), "tab");
  WriteFile(Path("rt/line\nbreak.txt"), "newline");
  WriteFile(Path("rt/back\\slash.txt"), "backslash");
  Cycle();
  const std::vector<std::string> pc = PcTree(Path("rt"));
  const uint32_t before = Transfers();
  Cycle();
  // The second cycle reads the names back. If one were not restored exactly, its file would look
  // new and be copied again.
  EXPECT_EQ(Transfers(), before);
  EXPECT_EQ(PcTree(Path("rt")), pc);
  const std::string names = ReadFile(Path(std::string("rt/") + kNames));
  // The doubled backslash in the source is one in the file: a backslash and the letter t stand
  // where the name has its tab, with real tabs on both sides as separators.
  EXPECT_NE(names.find("\ttab\\there.txt\t"), std::string::npos) << names;
  EXPECT_NE(names.find("\tline\\nbreak.txt\t"), std::string::npos) << names;
  EXPECT_NE(names.find("\tback\\\\slash.txt\t"), std::string::npos) << names;
}

}  // namespace
}  // namespace vantrel::testing
