// The flash disk on its own: paths, each operation's statuses, copy, rename, free space,
// listings, format and fill.
#include <gtest/gtest.h>

#include <functional>

#include "disk_test_support.h"
#include "emulator/flash_disk.h"
#include "emulator/reply.h"

namespace vsim::test {
namespace {

// \A.TXT "abc", \RO.TXT (read-only), \SUB\B.TXT "bb", \EMPTY, \表\INNER; current: root.
FlashDisk Layout() {
  // Listings keep the order of creation, so the order of these calls is part of what the tests
  // below expect. Expected root listings name A.TXT, RO.TXT, SUB, EMPTY and 表 in that order.
  FlashDisk disk = TestDisk();
  EXPECT_EQ(disk.AddFile("\\A.TXT", Data("abc"), kOldDate, kOldTime), 0);
  EXPECT_EQ(disk.AddFile("\\RO.TXT", Data("ro"), kOldDate, kOldTime, attribute::kReadOnly | attribute::kArchive), 0);
  EXPECT_EQ(disk.MakeDirectory("\\SUB"), 0);
  EXPECT_EQ(disk.AddFile("\\SUB\\B.TXT", Data("bb"), kOldDate, kOldTime), 0);
  EXPECT_EQ(disk.MakeDirectory("\\EMPTY"), 0);
  EXPECT_EQ(disk.MakeDirectory("\\" + kHyo), 0);
  EXPECT_EQ(disk.MakeDirectory("\\" + kHyo + "\\INNER"), 0);
  return disk;
}

struct ChdirCase {
  std::string from;  // current directory first
  std::string path;
  uint16_t status;
  std::string current;  // afterwards
};

TEST(FlashDiskPaths, ChangeDirectoryResolvesEveryPathForm) {
  // A failed change leaves the current directory as it was. Going above the root with ".." is an
  // error, not a stay at the root, and a trailing backslash is refused. From \SUB the name "EMPTY"
  // means \SUB\EMPTY, which does not exist, although \EMPTY does.
  const ChdirCase cases[] = {
      {"\\", "SUB", 0, "\\SUB"},
      {"\\", "sub", 0, "\\SUB"},
      {"\\", "A:\\SUB", 0, "\\SUB"},
      {"\\", "a:SUB", 0, "\\SUB"},
      {"\\", "\\" + kHyo + "\\INNER", 0, "\\" + kHyo + "\\INNER"},
      {"\\", kHyo, 0, "\\" + kHyo},
      {"\\", "SUB\\..\\" + kHyo + "\\.\\INNER", 0, "\\" + kHyo + "\\INNER"},
      {"\\SUB", "..\\EMPTY", 0, "\\EMPTY"},
      {"\\SUB", "\\", 0, "\\"},
      {"\\SUB", "..", 0, "\\"},
      {"\\SUB", ".", 0, "\\SUB"},
      {"\\" + kHyo, "INNER", 0, "\\" + kHyo + "\\INNER"},
      {"\\SUB", "EMPTY", status::kPathNotFound, "\\SUB"},
      {"\\", "NOSUCH", status::kPathNotFound, "\\"},
      {"\\", "A.TXT", status::kPathNotFound, "\\"},
      {"\\", "A.TXT\\X", status::kPathNotFound, "\\"},
      {"\\", "..", status::kPathNotFound, "\\"},
      {"\\", "SUB\\", status::kPathNotFound, "\\"},
      {"\\", "S*", status::kPathNotFound, "\\"},
      // A backslash cut out of 表 would leave the lead byte 0x95 as a directory name.
      {"\\", "\x95", status::kPathNotFound, "\\"},
      {"\\", "B:\\SUB", status::kInvalidDrive, "\\"},
  };
  for (const ChdirCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.from) + " then " + testing::PrintToString(c.path));
    // A new disk for each row, so that a change of directory in one row cannot decide the next.
    FlashDisk disk = Layout();
    ASSERT_EQ(disk.ChangeDirectory(c.from), 0);
    EXPECT_EQ(disk.ChangeDirectory(c.path), c.status);
    EXPECT_EQ(disk.CurrentDirectory(), c.current);
  }
}

TEST(FlashDiskPaths, RelativePathsStartAtTheCurrentDirectory) {
  FlashDisk disk = Layout();
  ASSERT_EQ(disk.ChangeDirectory("SUB"), 0);
  EXPECT_EQ(disk.AddFile("NEW.TXT", Data("n"), kOldDate, kOldTime), 0);
  // Source and target are both resolved from \SUB: the source is the root's A.TXT, and the copy
  // lands in \SUB.
  EXPECT_EQ(disk.Copy("..\\A.TXT", "COPY.TXT"), 0);
  // An empty path lists the current directory. New entries come at the end, in the order they were
  // made.
  EXPECT_EQ(ListNames(disk, ""), (std::vector<std::string>{"B.TXT", "NEW.TXT", "COPY.TXT"}));
  EXPECT_EQ(ListNames(disk, "\\"), (std::vector<std::string>{"A.TXT", "RO.TXT", "SUB", "EMPTY", kHyo}));
}

TEST(FlashDiskNames, StoredUpperCaseAndFoundInAnyCase) {
  FlashDisk disk = TestDisk();
  ASSERT_EQ(disk.AddFile("readme.txt", Data("r"), kOldDate, kOldTime), 0);
  // Three bytes: the letter 'a', which becomes 'A', and the character 0x83 0x61, which must be
  // stored unchanged.
  ASSERT_EQ(disk.MakeDirectory("a\x83\x61"), 0);
  EXPECT_EQ(ListNames(disk, "\\"), (std::vector<std::string>{"README.TXT", "A\x83\x61"}));
  EXPECT_TRUE(disk.Stat("ReadMe.Txt"));
  // The second byte of a double-byte character is not a letter: no case-folding there.
  EXPECT_FALSE(disk.Stat("A\x83\x41"));
  // The name stored from "readme.txt" is the same name, so AddFile refuses it instead of replacing
  // the file.
  EXPECT_EQ(disk.AddFile("README.TXT", Data("x"), kOldDate, kOldTime), status::kFileExists);
}

struct OpCase {
  const char* name;
  std::function<uint16_t(FlashDisk&)> op;
  uint16_t status;
};

TEST(FlashDiskStatuses, EachOperationSucceedsOrRefusesWithItsStatusAndChangesNothing) {
  using namespace status;
  // Which status applies depends on where the path fails: a missing last name gives kFileNotFound
  // for del, copy and ren, while a missing directory on the way or a malformed name gives
  // kPathNotFound. MakeDirectory answers kAccessDenied for a name already in use, where copy and
  // ren answer kFileExists. Files may be renamed into another directory; a directory may only get
  // a new name where it is.
  const OpCase cases[] = {
      {"del file", [](FlashDisk& d) { return d.Delete("A.TXT"); }, kOk},
      {"del file in a subdirectory", [](FlashDisk& d) { return d.Delete("\\SUB\\b.txt"); }, kOk},
      {"del missing file", [](FlashDisk& d) { return d.Delete("NONE.TXT"); }, kFileNotFound},
      {"del in missing directory", [](FlashDisk& d) { return d.Delete("NODIR\\A.TXT"); }, kPathNotFound},
      {"del through a file", [](FlashDisk& d) { return d.Delete("A.TXT\\X"); }, kPathNotFound},
      {"del directory", [](FlashDisk& d) { return d.Delete("SUB"); }, kAccessDenied},
      {"del root", [](FlashDisk& d) { return d.Delete("\\"); }, kAccessDenied},
      {"del read-only", [](FlashDisk& d) { return d.Delete("RO.TXT"); }, kAccessDenied},
      {"del wildcard", [](FlashDisk& d) { return d.Delete("*.TXT"); }, kPathNotFound},
      {"del bad name", [](FlashDisk& d) { return d.Delete("A B"); }, kPathNotFound},
      {"del other drive", [](FlashDisk& d) { return d.Delete("C:A.TXT"); }, kInvalidDrive},
      {"mkdir", [](FlashDisk& d) { return d.MakeDirectory("NEW"); }, kOk},
      {"mkdir nested", [](FlashDisk& d) { return d.MakeDirectory("\\" + kHyo + "\\INNER\\" + kHyo); }, kOk},
      {"mkdir existing directory", [](FlashDisk& d) { return d.MakeDirectory("sub"); }, kAccessDenied},
      {"mkdir over a file", [](FlashDisk& d) { return d.MakeDirectory("A.TXT"); }, kAccessDenied},
      {"mkdir dot", [](FlashDisk& d) { return d.MakeDirectory("."); }, kAccessDenied},
      {"mkdir in missing directory", [](FlashDisk& d) { return d.MakeDirectory("NODIR\\NEW"); }, kPathNotFound},
      {"mkdir long name", [](FlashDisk& d) { return d.MakeDirectory("TOOLONGNAME"); }, kPathNotFound},
      {"rmdir empty", [](FlashDisk& d) { return d.RemoveDirectory("EMPTY"); }, kOk},
      {"rmdir non-empty", [](FlashDisk& d) { return d.RemoveDirectory("SUB"); }, kAccessDenied},
      {"rmdir missing", [](FlashDisk& d) { return d.RemoveDirectory("NONE"); }, kPathNotFound},
      {"rmdir file", [](FlashDisk& d) { return d.RemoveDirectory("A.TXT"); }, kPathNotFound},
      {"rmdir current (the root)", [](FlashDisk& d) { return d.RemoveDirectory("\\"); }, kCurrentDirectory},
      {"chdir missing", [](FlashDisk& d) { return d.ChangeDirectory("NONE"); }, kPathNotFound},
      {"copy", [](FlashDisk& d) { return d.Copy("A.TXT", "C.TXT"); }, kOk},
      {"copy into a subdirectory", [](FlashDisk& d) { return d.Copy("A.TXT", "SUB\\A.TXT"); }, kOk},
      {"copy read-only", [](FlashDisk& d) { return d.Copy("RO.TXT", "RO2.TXT"); }, kOk},
      {"copy missing", [](FlashDisk& d) { return d.Copy("NONE", "C.TXT"); }, kFileNotFound},
      {"copy from missing directory", [](FlashDisk& d) { return d.Copy("NODIR\\A", "C"); }, kPathNotFound},
      {"copy onto a file", [](FlashDisk& d) { return d.Copy("A.TXT", "SUB\\B.TXT"); }, kFileExists},
      {"copy onto itself", [](FlashDisk& d) { return d.Copy("A.TXT", "a.txt"); }, kFileExists},
      {"copy onto a directory", [](FlashDisk& d) { return d.Copy("A.TXT", "SUB"); }, kFileExists},
      {"copy a directory", [](FlashDisk& d) { return d.Copy("SUB", "X"); }, kAccessDenied},
      {"copy to missing directory", [](FlashDisk& d) { return d.Copy("A.TXT", "NODIR\\X"); }, kPathNotFound},
      {"copy to a bad name", [](FlashDisk& d) { return d.Copy("A.TXT", "BAD*"); }, kPathNotFound},
      {"ren", [](FlashDisk& d) { return d.Rename("A.TXT", "C.TXT"); }, kOk},
      {"ren moves a file", [](FlashDisk& d) { return d.Rename("A.TXT", "SUB\\C.TXT"); }, kOk},
      {"ren read-only", [](FlashDisk& d) { return d.Rename("RO.TXT", "R.TXT"); }, kOk},
      {"ren directory", [](FlashDisk& d) { return d.Rename("SUB", "SUB2"); }, kOk},
      {"ren missing", [](FlashDisk& d) { return d.Rename("NONE", "C"); }, kFileNotFound},
      {"ren onto a file", [](FlashDisk& d) { return d.Rename("A.TXT", "RO.TXT"); }, kFileExists},
      {"ren onto itself", [](FlashDisk& d) { return d.Rename("A.TXT", "A.TXT"); }, kFileExists},
      {"ren directory elsewhere", [](FlashDisk& d) { return d.Rename("SUB", "EMPTY\\SUB"); }, kAccessDenied},
      {"ren directory into itself", [](FlashDisk& d) { return d.Rename("SUB", "SUB\\X"); }, kAccessDenied},
      {"ren root", [](FlashDisk& d) { return d.Rename("\\", "X"); }, kAccessDenied},
      {"ren to missing directory", [](FlashDisk& d) { return d.Rename("A.TXT", "NODIR\\X"); }, kPathNotFound},
      {"write new", [](FlashDisk& d) { return d.WriteFile("SUB\\N.TXT", Data("n"), kOldDate, kOldTime, 0); }, kOk},
      {"write replaces", [](FlashDisk& d) { return d.WriteFile("a.txt", Data("n"), kOldDate, kOldTime, 0); }, kOk},
      {"write read-only", [](FlashDisk& d) { return d.WriteFile("RO.TXT", Data("n"), kOldDate, kOldTime, 0); },
       kAccessDenied},
      {"write directory", [](FlashDisk& d) { return d.WriteFile("SUB", Data("n"), kOldDate, kOldTime, 0); },
       kAccessDenied},
      {"write root", [](FlashDisk& d) { return d.WriteFile("\\", Data("n"), kOldDate, kOldTime, 0); }, kAccessDenied},
      {"write in missing directory",
       [](FlashDisk& d) { return d.WriteFile("NODIR\\N", Data("n"), kOldDate, kOldTime, 0); }, kPathNotFound},
  };
  for (const OpCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each operation runs on its own copy of the layout, because the successful ones change it.
    FlashDisk disk = Layout();
    const std::string before = Dump(disk);
    EXPECT_EQ(c.op(disk), c.status);
    // The dump covers names, fields, contents, the current directory and free space. A success
    // must therefore show up somewhere in it, and a refusal must leave no trace, not even a
    // half-made entry or a cluster taken.
    if (c.status == kOk) {
      EXPECT_NE(Dump(disk), before);
    } else {
      EXPECT_EQ(Dump(disk), before);
    }
  }
}

TEST(FlashDiskStatuses, RemovingTheCurrentDirectoryOrTheRoot) {
  FlashDisk disk = Layout();
  ASSERT_EQ(disk.ChangeDirectory("EMPTY"), 0);
  EXPECT_EQ(disk.RemoveDirectory("\\EMPTY"), status::kCurrentDirectory);
  EXPECT_EQ(disk.RemoveDirectory("."), status::kCurrentDirectory);
  // With \EMPTY current, the root is refused as the root. When the root is itself current, as in
  // the table above, kCurrentDirectory is the answer, so that condition takes precedence.
  EXPECT_EQ(disk.RemoveDirectory("\\"), status::kAccessDenied);
  // ".." from \EMPTY is the root again, so it gets the same status as "\".
  EXPECT_EQ(disk.RemoveDirectory(".."), status::kAccessDenied);
  // Leaving the directory is what makes it removable: the same call that failed above now
  // succeeds.
  ASSERT_EQ(disk.ChangeDirectory(".."), 0);
  EXPECT_EQ(disk.RemoveDirectory("EMPTY"), 0);
  EXPECT_FALSE(disk.Stat("EMPTY"));
}

TEST(FlashDiskCopy, CopyIsIndependentKeepsTheTimeAndIsNeitherReadOnlyNorMissingArchive) {
  FlashDisk disk = Layout();
  // The source is read-only with archive set, so the copy shows which of the two attributes is
  // passed on.
  ASSERT_EQ(disk.Copy("RO.TXT", "SUB\\COPY.TXT"), 0);
  const auto copy = disk.Stat("\\SUB\\COPY.TXT");
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->date, kOldDate);
  EXPECT_EQ(copy->time, kOldTime);
  EXPECT_EQ(copy->attributes, attribute::kArchive);
  // For a file this field holds the size in bytes, here that of "ro".
  EXPECT_EQ(copy->entryValue, 2u);
  EXPECT_EQ(disk.Contents("\\SUB\\COPY.TXT"), Data("ro"));
  // Deleting succeeds because the copy is not read-only; RO.TXT itself would be refused. The
  // source must then still have its contents.
  ASSERT_EQ(disk.Delete("\\SUB\\COPY.TXT"), 0);
  EXPECT_EQ(disk.Contents("RO.TXT"), Data("ro"));
}

TEST(FlashDiskRename, MovedFileKeepsEverythingAndLeavesItsOldDirectory) {
  FlashDisk disk = Layout();
  // Taken before the rename, since the old path no longer finds the file afterwards.
  const auto before = disk.Stat("\\SUB\\B.TXT");
  // Both the directory and the file name contain 0x5C as a second byte. Splitting there would look
  // for directories that do not exist.
  ASSERT_EQ(disk.Rename("\\SUB\\B.TXT", "\\" + kHyo + "\\" + kHyo + ".TXT"), 0);
  EXPECT_TRUE(ListNames(disk, "\\SUB").empty());
  const auto after = disk.Stat("\\" + kHyo + "\\" + kHyo + ".TXT");
  ASSERT_TRUE(after);
  EXPECT_EQ(after->date, before->date);
  EXPECT_EQ(after->time, before->time);
  EXPECT_EQ(after->attributes, before->attributes);
  EXPECT_EQ(disk.Contents("\\" + kHyo + "\\" + kHyo + ".TXT"), Data("bb"));
}

TEST(FlashDiskRename, RenamingTheCurrentDirectoryKeepsItCurrent) {
  FlashDisk disk = Layout();
  ASSERT_EQ(disk.ChangeDirectory("SUB"), 0);
  // The current directory follows the directory itself and not its old name, so relative paths go
  // on working after the rename.
  ASSERT_EQ(disk.Rename("\\SUB", "\\MOVED"), 0);
  EXPECT_EQ(disk.CurrentDirectory(), "\\MOVED");
  EXPECT_EQ(ListNames(disk, ""), (std::vector<std::string>{"B.TXT"}));
}

TEST(FlashDiskSpace, FreeSpaceCountsWholeClusters) {
  FlashDisk disk = TestDisk();
  const uint32_t size = FlashDisk::kDefaultSizeBytes;
  EXPECT_EQ(disk.FreeBytes(), size);
  // An empty file takes no cluster, and its directory entry costs no space either.
  ASSERT_EQ(disk.AddFile("EMPTY.DAT", {}, kOldDate, kOldTime), 0);
  EXPECT_EQ(disk.FreeBytes(), size);
  // One byte takes a whole cluster of 2048 bytes. The next file, of exactly 2048, also takes one,
  // and the file of 2049 bytes takes two, which makes four clusters in use.
  ASSERT_EQ(disk.AddFile("ONE.DAT", Data("x"), kOldDate, kOldTime), 0);
  EXPECT_EQ(disk.FreeBytes(), size - 2048);
  ASSERT_EQ(disk.AddFile("FULL.DAT", std::vector<uint8_t>(2048), kOldDate, kOldTime), 0);
  EXPECT_EQ(disk.FreeBytes(), size - 2 * 2048);
  ASSERT_EQ(disk.AddFile("OVER.DAT", std::vector<uint8_t>(2049), kOldDate, kOldTime), 0);
  EXPECT_EQ(disk.FreeBytes(), size - 4 * 2048);
  // The copy needs two clusters of its own, making six; nothing is shared with the source.
  ASSERT_EQ(disk.Copy("OVER.DAT", "OVER2.DAT"), 0);
  EXPECT_EQ(disk.FreeBytes(), size - 6 * 2048);
  // Deleting gives two clusters back, and the rename neither takes nor frees any, so four remain
  // in use.
  ASSERT_EQ(disk.Delete("OVER.DAT"), 0);
  ASSERT_EQ(disk.Rename("OVER2.DAT", "MOVED.DAT"), 0);
  EXPECT_EQ(disk.FreeBytes(), size - 4 * 2048);
  ASSERT_EQ(disk.Format({}), 0);
  EXPECT_EQ(disk.FreeBytes(), size);
}

TEST(FlashDiskSpace, CopyThatDoesNotFitIsRefused) {
  // Four clusters in total: the 3000 bytes take two and the single byte takes one, which leaves
  // one free.
  FlashDisk disk = TestDisk(4 * 2048);
  ASSERT_EQ(disk.AddFile("BIG.DAT", std::vector<uint8_t>(3000), kOldDate, kOldTime), 0);
  ASSERT_EQ(disk.AddFile("ONE.DAT", Data("1"), kOldDate, kOldTime), 0);
  EXPECT_EQ(disk.FreeBytes(), 2048u);
  const std::string before = Dump(disk);
  EXPECT_EQ(disk.Copy("BIG.DAT", "BIG2.DAT"), status::kDiskFull);
  // 2049 bytes need two clusters with only one free, so one byte over the cluster is enough for a
  // refusal.
  EXPECT_EQ(disk.AddFile("TWO.DAT", std::vector<uint8_t>(2049), kOldDate, kOldTime), status::kDiskFull);
  EXPECT_EQ(Dump(disk), before);
  // The last cluster can be used: a file that fits exactly is accepted and leaves no free space.
  EXPECT_EQ(disk.Copy("ONE.DAT", "ONE2.DAT"), 0);
  EXPECT_EQ(disk.FreeBytes(), 0u);
}

// For a refused path the expected names are empty: a failed List must not hand out entries.
struct ListCase {
  std::string path;
  uint16_t status;
  std::vector<std::string> names;
};

TEST(FlashDiskListing, PathsAndPatterns) {
  FlashDisk disk = TestDisk();
  for (const std::string& name :
       std::vector<std::string>{"A.TXT", "AB.TXT", "ABC.TXT", "B.DOC", "NOEXT", kHyo + ".TXT"}) {
    ASSERT_EQ(disk.AddFile(name, Data(name), kOldDate, kOldTime), 0);
  }
  ASSERT_EQ(disk.MakeDirectory("SUB"), 0);
  ASSERT_EQ(disk.AddFile("SUB\\IN.TXT", Data("i"), kOldDate, kOldTime), 0);
  const std::vector<std::string> all = {"A.TXT", "AB.TXT", "ABC.TXT", "B.DOC", "NOEXT", kHyo + ".TXT", "SUB"};
  // A plain directory name lists what is in it, a plain file name lists that file alone. A pattern
  // that matches nothing succeeds with an empty list, whereas a plain name that does not exist is
  // kPathNotFound. "*." picks the entries without an extension, directories included. "?.*" takes
  // 表.TXT, since 表 is one character.
  const ListCase cases[] = {
      {"", 0, all},
      {"\\", 0, all},
      {"A:", 0, all},
      {"A:\\", 0, all},
      {"*.*", 0, all},
      {"*", 0, all},
      {"*.TXT", 0, {"A.TXT", "AB.TXT", "ABC.TXT", kHyo + ".TXT"}},
      {"\\*.txt", 0, {"A.TXT", "AB.TXT", "ABC.TXT", kHyo + ".TXT"}},
      {"A?.*", 0, {"A.TXT", "AB.TXT"}},
      {"?.*", 0, {"A.TXT", "B.DOC", kHyo + ".TXT"}},
      {"*.", 0, {"NOEXT", "SUB"}},
      {"SUB", 0, {"IN.TXT"}},
      {"SUB\\*.*", 0, {"IN.TXT"}},
      {"\\SUB\\..\\B.*", 0, {"B.DOC"}},
      {"ABC.TXT", 0, {"ABC.TXT"}},
      {"*.XYZ", 0, {}},
      {"SUB\\*.DOC", 0, {}},
      {"NOSUCH", status::kPathNotFound, {}},
      {"NODIR\\*.*", status::kPathNotFound, {}},
      {"ABC.TXT\\*.*", status::kPathNotFound, {}},
      {"*.****", status::kPathNotFound, {}},
      {"B:*.*", status::kInvalidDrive, {}},
  };
  for (const ListCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.path));
    // A new vector for each row, so that names from an earlier row cannot pass for results of this
    // one.
    std::vector<q417::DirEntry> entries;
    EXPECT_EQ(disk.List(c.path, entries), c.status);
    EXPECT_EQ(Names(entries), c.names);
  }
}

TEST(FlashDiskListing, EntriesCarryTheirFieldsInDirectoryOrder) {
  FlashDisk disk = TestDisk();
  // The names are made in the order Z, M, A, so a listing sorted by name would fail the check
  // below.
  ASSERT_EQ(disk.AddFile("Z.TXT", Data("hello"), kOldDate, kOldTime, attribute::kArchive | attribute::kHidden), 0);
  ASSERT_EQ(disk.MakeDirectory("M"), 0);
  ASSERT_EQ(disk.AddFile("A.TXT", {}, kTestDate, kTestTime, attribute::kReadOnly), 0);
  std::vector<q417::DirEntry> entries;
  ASSERT_EQ(disk.List("", entries), 0);
  ASSERT_EQ(Names(entries), (std::vector<std::string>{"Z.TXT", "M", "A.TXT"}));
  EXPECT_EQ(entries[0].entryValue, 5u);
  EXPECT_EQ(entries[0].attributes, attribute::kArchive | attribute::kHidden);
  EXPECT_EQ(entries[0].date, kOldDate);
  EXPECT_EQ(entries[0].time, kOldTime);
  // A directory reports 0 here, where a file reports its size.
  EXPECT_EQ(entries[1].entryValue, 0u);
  EXPECT_EQ(entries[1].attributes, q417::kAttributeDirectory);
  EXPECT_EQ(entries[1].date, kTestDate) << "a new directory gets the clock's time";
  EXPECT_EQ(entries[1].time, kTestTime);
  // The attributes given to AddFile are stored as they are: archive is not added to a file made
  // with read-only alone.
  EXPECT_EQ(entries[2].attributes, attribute::kReadOnly);
  for (const q417::DirEntry& e : entries) {
    uint8_t bytes[q417::kDirEntrySize];
    // The entries must also survive as raw bytes: IsDamaged judges the serialized form, not the
    // structure.
    e.Serialize(bytes);
    EXPECT_FALSE(q417::DirEntry::IsDamaged(bytes));
  }
}

TEST(FlashDiskFormat, EmptiesTheDiskAndKeepsTheGeometry) {
  FlashDisk disk = Layout();
  // The current directory is two levels down, in a part of the tree that the format removes, so it
  // has to fall back to the root.
  ASSERT_EQ(disk.ChangeDirectory("\\" + kHyo + "\\INNER"), 0);
  const DiskGeometry geometry{32, 1024, 8, 2};
  ASSERT_EQ(disk.Format(geometry), 0);
  EXPECT_EQ(disk.Geometry(), geometry);
  EXPECT_EQ(disk.CurrentDirectory(), "\\");
  EXPECT_TRUE(ListNames(disk, "\\").empty());
  // The size of the disk does not follow the geometry: after a format with different values the
  // free space is again the full SizeBytes().
  EXPECT_EQ(disk.FreeBytes(), disk.SizeBytes());
  // Formatting with {} sets the standard geometry; it does not keep the one from the format
  // before.
  ASSERT_EQ(disk.Format({}), 0);
  EXPECT_EQ(disk.Geometry(), kStandardGeometry);
}

TEST(FlashDiskFill, MakesNumberedEmptyFilesAndSkipsNamesThatExist) {
  FlashDisk disk = Layout();
  ASSERT_EQ(disk.AddFile("\\SUB\\FL000002.DAT", Data("mine"), kOldDate, kOldTime), 0);
  // Three files are made, not three numbers tried: 1 is free, 2 is taken and skipped, then come 3
  // and 4. The existing FL000002.DAT keeps its place in the listing ahead of the new ones.
  ASSERT_EQ(disk.Fill("\\SUB", 3), 0);
  EXPECT_EQ(ListNames(disk, "\\SUB"),
            (std::vector<std::string>{"B.TXT", "FL000002.DAT", "FL000001.DAT", "FL000003.DAT", "FL000004.DAT"}));
  EXPECT_EQ(disk.Contents("\\SUB\\FL000002.DAT"), Data("mine"));
  // Fill dates its files by the disk's clock, which TestDisk fixes at kTestNow.
  EXPECT_EQ(disk.Stat("\\SUB\\FL000004.DAT")->date, kTestDate);
  EXPECT_EQ(disk.Fill("\\NODIR", 1), status::kPathNotFound);
}

TEST(FlashDiskFill, ManyFilesStayQuickToFind) {
  FlashDisk disk = TestDisk();
  // The files are empty and take no clusters, so the number of them is not limited by free space.
  // Comparing each new name with all earlier ones would take about 20000 * 20000 / 2, or 200
  // million, comparisons.
  ASSERT_EQ(disk.Fill("", 20000), 0);
  EXPECT_TRUE(disk.Stat("FL019999.DAT"));
  std::vector<q417::DirEntry> entries;
  // The '?' stands for the last digit, so the pattern covers FL019990 to FL019999, ten files.
  ASSERT_EQ(disk.List("FL01999?.DAT", entries), 0);
  EXPECT_EQ(entries.size(), 10u);
}

}  // namespace
}  // namespace vsim::test
