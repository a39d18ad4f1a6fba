// The disk backed by a host folder: what is loaded, what is written through, and that no
// device name reaches outside the folder.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "disk_test_support.h"
#include "emulator/device.h"
#include "emulator/device_server.h"
#include "emulator/dos_host_time.h"
#include "emulator/reply.h"

namespace vsim::test {
namespace {

namespace fs = std::filesystem;

// Runs the disk against a real temporary directory instead of a fake file system. SetUp makes a
// fresh base holding two siblings: root, which Attach hands to the disk, and outside, which must
// stay untouched. A test usually seeds host files, calls Attach, changes the disk through device
// paths and then compares two views: the disk's own (Dump, ListNames, Contents) and the host's
// (HostNames, ReadHost, Mtime). Order matters, because what is put on the host after Attach is not
// seen by that disk, and several tests rely on this to make the two disagree.
class HostFolderTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the XXXXXX in place, so the pattern has to be a writable string, and it
    // holds the real path afterwards.
    std::string pattern = testing::TempDir() + "vsim-host-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    base = pattern;
    root = base / "root";
    outside = base / "outside";
    fs::create_directories(root);
    fs::create_directories(outside);
  }
  void TearDown() override {
    // The error_code overload does not throw, so a failed cleanup cannot fail a test that passed.
    std::error_code ignored;
    fs::remove_all(base, ignored);
  }

  // Uses EXPECT rather than ASSERT because ASSERT needs a function returning void. Pass a smaller
  // size to make host files not fit.
  FlashDisk Attach(uint32_t size = FlashDisk::kDefaultSizeBytes) {
    FlashDisk disk = TestDisk(size);
    std::string error;
    EXPECT_TRUE(disk.AttachHostFolder(root.string(), &error)) << error;
    return disk;
  }
  // The stream is a temporary, so it is flushed and closed at the end of the statement and the
  // next step sees the whole file.
  static void WriteHost(const fs::path& path, const std::string& contents) {
    std::ofstream(path, std::ios::binary) << contents;
  }
  // A file that cannot be opened reads as an empty string, so comparing with non-empty contents
  // also proves that the file exists.
  static std::string ReadHost(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Lists one level only and includes dot files, so a leftover temporary file makes an exact
  // comparison fail.
  static std::set<std::string> HostNames(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
    return names;
  }
  // A multiset ignores the order of lines but still counts duplicates.
  static std::multiset<std::string> SortedLines(const std::string& text) {
    std::multiset<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.insert(line);
    return lines;
  }
  // lstat reports on a symbolic link itself, not on its target.
  static time_t Mtime(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st.st_mtime;
  }

  fs::path base, root, outside;
};

TEST_F(HostFolderTest, ChangesAreWrittenThroughAndComeBackInTheNextRun) {
  std::string first;
  {
    // The inner block destroys this disk before the second Attach, so the second one can only
    // learn its contents from the host.
    FlashDisk disk = Attach();
    ASSERT_EQ(disk.MakeDirectory("\\SUB"), 0);
    ASSERT_EQ(disk.MakeDirectory("\\" + kHyo), 0);
    ASSERT_EQ(disk.AddFile("\\SUB\\A.TXT", Data("alpha"), kOldDate, kOldTime), 0);
    ASSERT_EQ(disk.AddFile("\\RO.TXT", Data("ro"), kOldDate, kOldTime, attribute::kReadOnly | attribute::kArchive), 0);
    ASSERT_EQ(disk.AddFile("\\GONE.TXT", Data("g"), kOldDate, kOldTime), 0);
    ASSERT_EQ(disk.AddFile("\\EMPTY.DAT", {}, kTestDate, kTestTime), 0);
    ASSERT_EQ(disk.Copy("\\SUB\\A.TXT", "\\" + kHyo + "\\" + kHyo + ".TXT"), 0);
    ASSERT_EQ(disk.Rename("\\SUB\\A.TXT", "\\SUB\\B.TXT"), 0);
    // Renaming a read-only file is allowed, although deleting one is refused with kAccessDenied.
    ASSERT_EQ(disk.Rename("\\RO.TXT", "\\SUB\\RO.TXT"), 0);
    ASSERT_EQ(disk.Delete("\\GONE.TXT"), 0);
    ASSERT_EQ(disk.MakeDirectory("\\OLD"), 0);
    ASSERT_EQ(disk.Rename("\\OLD", "\\NEW"), 0);
    first = Dump(disk);
  }
  EXPECT_EQ(HostNames(root), (std::set<std::string>{"SUB", kHyo, "EMPTY.DAT", "NEW"}));
  EXPECT_EQ(HostNames(root / "SUB"), (std::set<std::string>{"B.TXT", "RO.TXT"}));
  EXPECT_EQ(ReadHost(root / kHyo / (kHyo + ".TXT")), "alpha");
  EXPECT_EQ(Mtime(root / "SUB" / "B.TXT"), q417::LocalTimeFromDos(kOldDate, kOldTime));
  // Adding or renaming an entry makes the host update the directory's own modification time, so
  // this holds only if the time is put back after such a change.
  EXPECT_EQ(Mtime(root / "SUB"), q417::LocalTimeFromDos(kTestDate, kTestTime))
      << "a change inside keeps the directory's time";
  // The read-only attribute is kept on the host as a missing owner write bit, which is how the
  // next load gets it back.
  EXPECT_EQ(fs::status(root / "SUB" / "RO.TXT").permissions() & fs::perms::owner_write, fs::perms::none);

  // Only the order differs: the host keeps none, so a load goes by host names.
  FlashDisk again = Attach();
  EXPECT_EQ(SortedLines(Dump(again)), SortedLines(first));
  EXPECT_TRUE(again.LeftOut().empty());
}

TEST_F(HostFolderTest, LoadTakesPlain83NamesAndLeavesTheRestOnTheHost) {
  // These two names need a host file system that tells upper case from lower. 'R' sorts before 'r'
  // in byte order, so README.TXT wins.
  WriteHost(root / "readme.txt", "lower");
  WriteHost(root / "README.TXT", "upper");
  WriteHost(root / "toolongname.txt", "x");
  WriteHost(root / "two words", "x");
  WriteHost(root / ".hidden", "x");
  WriteHost(root / "ok.dat", std::string(3000, 'o'));
  WriteHost(outside / "SECRET.TXT", "secret");
  fs::create_symlink(outside / "SECRET.TXT", root / "LINK.TXT");
  fs::create_directory_symlink(outside, root / "LINKDIR");
  // Opening a FIFO for reading would normally block until a writer appears, so it has to be left
  // out by its type and not by trying to read it.
  ASSERT_EQ(mkfifo((root / "PIPE").c_str(), 0600), 0);
  fs::create_directories(root / "sub" / "deeper");
  WriteHost(root / "sub" / "deeper" / "in.txt", "in");

  FlashDisk disk = Attach();
  // The order is that of the host names in bytes, where upper case comes first: README.TXT,
  // ok.dat, sub. The device shows them in upper case.
  EXPECT_EQ(ListNames(disk, "\\"), (std::vector<std::string>{"README.TXT", "OK.DAT", "SUB"}));
  EXPECT_EQ(disk.Contents("\\readme.txt"), Data("upper")) << "of two names differing in case, the first in byte order";
  EXPECT_EQ(disk.Contents("\\SUB\\DEEPER\\IN.TXT"), Data("in"));
  // Space is counted in units of 2048 bytes: README.TXT takes 1, the 3000 bytes of ok.dat take 2
  // and in.txt takes 1, which makes 4. The two directories take none.
  EXPECT_EQ(disk.FreeBytes(), FlashDisk::kDefaultSizeBytes - 4 * 2048);
  std::string leftOut;
  for (const std::string& line : disk.LeftOut()) leftOut += line + "\n";
  for (const char* name : {"readme.txt:", "toolongname.txt:", "two words:", "LINK.TXT:", "LINKDIR:", "PIPE:"}) {
    EXPECT_NE(leftOut.find(name), std::string::npos) << name << " in\n" << leftOut;
  }
  // Dot files are skipped without a line in LeftOut, unlike the other names that were refused.
  EXPECT_EQ(leftOut.find(".hidden"), std::string::npos);

  // Changes go to the entry's own host name, and what was left out is left alone.
  ASSERT_EQ(disk.Delete("\\SUB\\DEEPER\\IN.TXT"), 0);
  ASSERT_EQ(disk.RemoveDirectory("\\SUB\\DEEPER"), 0);
  // A renamed entry gives up its old host spelling: ok.dat becomes FINE.DAT, exactly as the device
  // wrote it.
  ASSERT_EQ(disk.Rename("\\OK.DAT", "\\FINE.DAT"), 0);
  EXPECT_EQ(HostNames(root / "sub"), std::set<std::string>{});
  EXPECT_EQ(ReadHost(root / "FINE.DAT"), std::string(3000, 'o'));
  EXPECT_EQ(ReadHost(root / "readme.txt"), "lower");
  EXPECT_EQ(ReadHost(outside / "SECRET.TXT"), "secret");
}

TEST_F(HostFolderTest, ReadOnlyHostFileIsReadOnlyOnTheDevice) {
  WriteHost(root / "LOCKED.TXT", "l");
  fs::permissions(root / "LOCKED.TXT", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  FlashDisk disk = Attach();
  EXPECT_EQ(disk.Stat("LOCKED.TXT")->attributes, attribute::kReadOnly | attribute::kArchive);
  // On a POSIX host, removing a file depends on the permissions of its directory, not of the file,
  // so this refusal has to come from the disk itself.
  EXPECT_EQ(disk.Delete("LOCKED.TXT"), status::kAccessDenied);
  EXPECT_TRUE(fs::exists(root / "LOCKED.TXT"));
}

TEST_F(HostFolderTest, FilesThatDoNotFitStayOnTheHostAndAreNeverOverwritten) {
  WriteHost(root / "BIG.DAT", std::string(5000, 'b'));
  WriteHost(root / "SMALL.DAT", "s");
  // Room for two units of 2048 bytes. BIG.DAT needs three for its 5000 bytes, SMALL.DAT one.
  // BIG.DAT comes first by name, so the load must go on after a file that does not fit.
  FlashDisk disk = Attach(2 * 2048);
  EXPECT_EQ(ListNames(disk, "\\"), (std::vector<std::string>{"SMALL.DAT"}));
  // The device does not see BIG.DAT, but writing its own file of that name must not destroy it.
  EXPECT_EQ(disk.AddFile("\\BIG.DAT", Data("new"), kOldDate, kOldTime), status::kFileExists);
  EXPECT_EQ(disk.Copy("\\SMALL.DAT", "\\BIG.DAT"), status::kFileExists);
  // A plain POSIX rename silently replaces an existing target file, so the disk must refuse before
  // that can happen.
  EXPECT_EQ(disk.Rename("\\SMALL.DAT", "\\BIG.DAT"), status::kFileExists);
  EXPECT_EQ(ReadHost(root / "BIG.DAT"), std::string(5000, 'b'));
  EXPECT_EQ(ListNames(disk, "\\"), (std::vector<std::string>{"SMALL.DAT"}));
  EXPECT_EQ(HostNames(root), (std::set<std::string>{"BIG.DAT", "SMALL.DAT"})) << "no temporary file is left behind";
}

TEST_F(HostFolderTest, NoDeviceNameReachesOutsideTheFolder) {
  FlashDisk disk = Attach();
  ASSERT_EQ(disk.MakeDirectory("\\SUB"), 0);
  ASSERT_EQ(disk.AddFile("\\SUB\\A.TXT", Data("a"), kOldDate, kOldTime), 0);
  // Covers parent steps, slashes, drive and host prefixes, trailing separators and dots. The name
  // with a NUL needs the explicit length 3, or the string would end after "E".
  const std::string escapes[] = {
      "..\\ESC", "\\..\\ESC",     "SUB\\..\\..\\ESC",
      "..",      "ESC/X",         "/ESC",
      "../ESC",  "SUB/../../ESC", "A:/ESC",
      "C:\\ESC", "\\\\HOST\\ESC", std::string("E\0/", 3),
      "ESC\\",   "\x95/..",       "...",
      "ESC.",    "~\\ESC",
  };
  // Taken from base, because a path such as "..\\ESC" resolved from root would create base/ESC,
  // next to root and outside.
  const std::set<std::string> baseBefore = HostNames(base);
  const std::string before = Dump(disk);
  for (const std::string& name : escapes) {
    SCOPED_TRACE(testing::PrintToString(name));
    EXPECT_NE(disk.MakeDirectory(name), 0);
    EXPECT_NE(disk.AddFile(name, Data("x"), kOldDate, kOldTime), 0);
    // The source exists, so a failed copy or rename here is due to the target name.
    EXPECT_NE(disk.Copy("\\SUB\\A.TXT", name), 0);
    EXPECT_NE(disk.Rename("\\SUB\\A.TXT", name), 0);
    EXPECT_NE(disk.Delete(name), 0);
  }
  EXPECT_EQ(Dump(disk), before);
  EXPECT_EQ(HostNames(base), baseBefore);
  EXPECT_TRUE(HostNames(outside).empty());
  // Also rules out a cleaned-up name: an escape reduced to plain ESC would show up in root.
  EXPECT_EQ(HostNames(root), std::set<std::string>{"SUB"});
}

TEST_F(HostFolderTest, DirectorySwappedForASymbolicLinkIsNotFollowed) {
  FlashDisk disk = Attach();
  ASSERT_EQ(disk.MakeDirectory("\\SUB"), 0);
  // SUB is empty on the host, so a plain remove is enough. The disk still believes it has a
  // directory there.
  fs::remove(root / "SUB");
  fs::create_directory_symlink(outside, root / "SUB");
  const std::string before = Dump(disk);
  // ELOOP or ENOTDIR, as the kernel has it: either way a refusal.
  EXPECT_NE(disk.AddFile("\\SUB\\X.TXT", Data("x"), kOldDate, kOldTime), 0);
  EXPECT_NE(disk.MakeDirectory("\\SUB\\X"), 0);
  EXPECT_EQ(Dump(disk), before);
  EXPECT_TRUE(HostNames(outside).empty());
}

TEST_F(HostFolderTest, HostRefusalLeavesTheDiskAsItWas) {
  FlashDisk disk = Attach();
  ASSERT_EQ(disk.MakeDirectory("\\SUB"), 0);
  ASSERT_EQ(disk.AddFile("\\SUB\\A.TXT", Data("a"), kOldDate, kOldTime), 0);
  ASSERT_EQ(disk.MakeDirectory("\\KEEP"), 0);
  // Written after Attach, so the device sees KEEP as empty and only the host can refuse to remove
  // it.
  WriteHost(root / "KEEP" / "notes.markdown", "not 8.3, not the device's");
  fs::remove_all(root / "SUB");
  const std::string before = Dump(disk);
  // The device still lists SUB and A.TXT, but the host has neither. The failure is passed on as a
  // device status, and the entry stays in the disk's view.
  EXPECT_EQ(disk.Delete("\\SUB\\A.TXT"), status::kPathNotFound);
  EXPECT_EQ(disk.Copy("\\SUB\\A.TXT", "\\SUB\\B.TXT"), status::kPathNotFound);
  EXPECT_EQ(disk.RemoveDirectory("\\KEEP"), status::kAccessDenied) << "the host directory is not empty";
  EXPECT_EQ(Dump(disk), before);
}

TEST_F(HostFolderTest, FormatRemovesWhatTheDeviceHoldsAndNothingElse) {
  WriteHost(root / "notes.markdown", "mine");
  FlashDisk disk = Attach();
  ASSERT_EQ(disk.MakeDirectory("\\SUB"), 0);
  ASSERT_EQ(disk.AddFile("\\SUB\\A.TXT", Data("a"), kOldDate, kOldTime), 0);
  ASSERT_EQ(disk.AddFile("\\B.TXT", Data("b"), kOldDate, kOldTime), 0);
  ASSERT_EQ(disk.Format({}), 0);
  EXPECT_TRUE(ListNames(disk, "\\").empty());
  // The note was left out of the load because its name is not 8.3, so the format does not touch
  // it.
  EXPECT_EQ(HostNames(root), std::set<std::string>{"notes.markdown"});
}

TEST_F(HostFolderTest, WrittenFileReplacesTheHostFileItWasLoadedFromInOneStep) {
  WriteHost(root / "data.txt", "old contents");
  WriteHost(root / "other.txt", "other");
  FlashDisk disk = Attach();
  // WriteFile replaces an existing file, where AddFile would refuse. The new contents land under
  // the loaded name data.txt, while FRESH.TXT has no host name yet and takes the device's
  // spelling.
  ASSERT_EQ(disk.WriteFile("\\DATA.TXT", Data("new"), kOldDate, kOldTime, attribute::kArchive), 0);
  ASSERT_EQ(disk.WriteFile("\\FRESH.TXT", Data("fresh"), kOldDate, kOldTime, attribute::kArchive), 0);
  EXPECT_EQ(HostNames(root), (std::set<std::string>{"data.txt", "other.txt", "FRESH.TXT"})) << "no temporary left";
  EXPECT_EQ(ReadHost(root / "data.txt"), "new");
  EXPECT_EQ(Mtime(root / "data.txt"), q417::LocalTimeFromDos(kOldDate, kOldTime));

  // The host refuses (the file became a directory behind the device's back): the device keeps
  // its old file and no temporary is left.
  FlashDisk again = Attach();
  fs::remove(root / "data.txt");
  fs::create_directories(root / "data.txt");
  WriteHost(root / "data.txt" / "inside", "x");
  EXPECT_EQ(again.WriteFile("\\DATA.TXT", Data("newer"), kOldDate, kOldTime, attribute::kArchive), status::kWriteFault);
  EXPECT_EQ(again.Contents("\\DATA.TXT"), Data("new"));
  EXPECT_EQ(HostNames(root), (std::set<std::string>{"data.txt", "other.txt", "FRESH.TXT"}));
}

TEST_F(HostFolderTest, DeviceOptionsLoadTheFolderAndAMissingOneStopsTheServer) {
  WriteHost(root / "HELLO.TXT", "hi");
  DeviceOptions options;
  options.hostRoot = root.string();
  // Generated files come after the loaded ones, are numbered from 1 and are written through to the
  // host folder like other files.
  options.fillFiles = 3;
  Device device(options);
  EXPECT_TRUE(device.SetupError().empty()) << device.SetupError();
  EXPECT_EQ(ListNames(device.State().disk, "\\"),
            (std::vector<std::string>{"HELLO.TXT", "FL000001.DAT", "FL000002.DAT", "FL000003.DAT"}));
  EXPECT_TRUE(fs::exists(root / "FL000003.DAT"));

  // A folder that is not there is not made: the message says it must exist, and nothing appears.
  WriteHost(base / "PLAIN.TXT", "x");
  // "gone/deeper" lacks its parent as well, so creating any part of the path would show in the
  // checks after the loop.
  const struct {
    fs::path path;
    const char* says;
  } kNoFolder[] = {
      {base / "nonexistent", "no such folder; the disk's folder must exist"},
      {base / "gone" / "deeper", "no such folder; the disk's folder must exist"},
      {base / "PLAIN.TXT", "not a folder"},
  };
  for (const auto& [path, says] : kNoFolder) {
    ServerOptions missing;
    missing.device.hostRoot = path.string();
    DeviceServer server(missing);
    EXPECT_FALSE(server.Start()) << path;
    // rfind with position 0 tests for a prefix: the message must begin with the path and the
    // reason, but may go on after them.
    EXPECT_EQ(server.Error().rfind(path.string() + ": " + says, 0), 0u) << server.Error();
  }
  EXPECT_FALSE(fs::exists(base / "nonexistent"));
  EXPECT_FALSE(fs::exists(base / "gone"));
}

}  // namespace
}  // namespace vsim::test
