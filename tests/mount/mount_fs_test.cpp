// The mount's file system over a device in memory: what reaches the device, when, and the
// errno each refusal gives, without FUSE.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>

#include "mount/mount_errors.h"
#include "mount/mount_fs.h"
#include "mount/mount_names.h"
#include "cli/name_escaping.h"
#include "common/dos_time.h"
#include "cli_fixture.h"
#include "fake_device.h"
#include "temp_folder.h"

namespace vantrel::mount::testing {
namespace {

using ::vantrel::testing::ReadFile;

// "日本" and "表" in CP932; the second byte of 表 is 0x5C, the backslash.
const std::string kJapaneseDevice = "\x93\xfa\x96\x7b.TXT";
// The UTF-8 form a user of the mount sees; the device strings hold the same names as CP932 bytes.
const std::string kJapaneseShown = "日本.TXT";
const std::string kTableDevice = "\x95\x5c";
const std::string kTableShown = "表";

class MountFsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = q417::testing::TempPattern("vantrel-mount-test");
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    m_base = pattern;
    std::string why;
    cache = CacheFolder::Make(m_base + "/cache", &why);
    ASSERT_TRUE(cache) << why;
    fs = std::make_unique<MountFs>(
        device, *cache, [this] { return now; }, [this](const std::string& text) { reports += text + "\n"; }, 0);
  }
  void TearDown() override {
    fs.reset();
    std::error_code ignored;
    std::filesystem::remove_all(m_base, ignored);
  }

  // Opens, writes the whole text, closes; the first failure.
  int WriteWhole(const std::string& path, const std::string& text, int* flushError = nullptr) {
    uint64_t h = 0;
    int error = fs->Create(path, O_WRONLY | O_CREAT | O_TRUNC, &h);
    if (error != 0) return error;
    // A short write counts as -EIO, but the handle is still flushed and released, so nothing stays
    // open for later steps.
    if (fs->Write(h, text.data(), text.size(), 0) != static_cast<long>(text.size())) error = -EIO;
    const int flushed = fs->Flush(h);
    // Lets a test tell an error given by the close from one given by the write.
    if (flushError) *flushError = flushed;
    fs->Release(h);
    return error != 0 ? error : flushed;
  }

  std::string ReadWhole(const std::string& path) {
    uint64_t h = 0;
    if (fs->Open(path, O_RDONLY, &h) != 0) return "<cannot open>";
    // Reads one block, so it suits files up to 4096 bytes. A failed read gives an empty string,
    // just as an empty file does.
    std::string text(4096, '\0');
    const long n = fs->Read(h, text.data(), text.size(), 0);
    fs->Flush(h);
    fs->Release(h);
    text.resize(n < 0 ? 0 : static_cast<size_t>(n));
    return text;
  }

  // The device goes away, and the next call, on path, finds it gone: the link is lost.
  void LoseLink(const std::string& path = "/OTHER.TXT") {
    device.gone = true;
    now += MountFs::kListingLifetimeUs;
    NodeAttributes a;
    ASSERT_EQ(fs->GetAttributes(path, std::nullopt, &a), -ENOMEDIUM);
    ASSERT_TRUE(fs->LinkLost());
  }

  std::vector<std::string> Names(const std::string& path) {
    std::vector<NamedNode> nodes;
    EXPECT_EQ(fs->ListDirectory(path, &nodes), 0);
    std::vector<std::string> names;
    for (const NamedNode& n : nodes) names.push_back(n.name);
    // Sorted by bytes, so tests do not depend on the listing's order; expected lists must be
    // written in that order.
    std::sort(names.begin(), names.end());
    return names;
  }

  // Files in the cache but its owner file.
  int Copies() {
    int copies = 0;
    for (const auto& e : std::filesystem::directory_iterator(cache->Path()))
      if (e.path().filename() != "owner") ++copies;
    return copies;
  }

  std::vector<std::string> KeptFiles() {
    std::vector<std::string> kept;
    // With an error code a missing kept folder yields an empty list instead of an exception.
    std::error_code ignored;
    for (const auto& e : std::filesystem::directory_iterator(cache->Path() + "/kept", ignored))
      kept.push_back(e.path().string());
    return kept;
  }

  FakeDevice device;
  std::optional<CacheFolder> cache;
  std::unique_ptr<MountFs> fs;
  // Counts in the unit of kListingLifetimeUs and stands still unless a test moves it.
  int64_t now = 1'000'000;
  std::string reports;

 private:
  std::string m_base;
};

// Lengths count in CP932 bytes, at most eight before the dot and three after: 日本語日本 is five
// characters but ten bytes and is refused. A refused name leaves cp932 empty. The errors here are
// positive, whereas MountFs returns them negated.
TEST(MountNames, NewNamesFollowDosRulesInCp932) {
  struct Row {
    std::string name;
    std::string cp932;  // when taken
    int error;
  };
  const Row rows[] = {
      {"readme.txt", "README.TXT", 0},
      {"A", "A", 0},
      {kJapaneseShown, kJapaneseDevice, 0},
      {kTableShown, kTableDevice, 0},
      {"FL_1-$~.C", "FL_1-$~.C", 0},
      {"TOOLONGNAME.TXT", "", ENAMETOOLONG},
      {"A.TEXT", "", ENAMETOOLONG},
      {"日本語日本.TXT", "", ENAMETOOLONG},  // ten bytes in CP932
      {"A.B.C", "", EINVAL},
      {"A B.TXT", "", EINVAL},
      {"A*.TXT", "", EINVAL},
      {"A+B", "", EINVAL},
      {"A.", "", EINVAL},
      {".PROFILE", "", EINVAL},
      {"\U0001F600.TXT", "", EINVAL},  // CP932 cannot write it
      {"A\x01.TXT", "", EINVAL},
  };
  for (const Row& row : rows) {
    const NewName name = DeviceNameFor(row.name);
    EXPECT_EQ(name.error, row.error) << row.name;
    EXPECT_EQ(name.cp932, row.cp932) << row.name;
  }
}

// The temporaries tools save through never reach the device; names it takes still do.
TEST(MountNames, NamesTheDeviceCannotHoldAndToolsTemporariesAreCacheOnly) {
  const std::pair<std::string, bool> rows[] = {
      {"sedk66dtc", true},                                 // sed -i
      {"XXf3z4Qa", true},                                  // perl -pi
      {"XX012345", true},          {"tmp37e6c8e9", true},  // Python's mkstemp
      {".NOTES.TXT.MwSxOF", true},                         // rsync
      {".NOTES.TXT.swp", true},                            // vim
      {"NOTES.TXT.~1~", true},                             // cp --backup=numbered
      {"NOTES.TXT~", true},        {"TOOLONGNAME.TXT", true}, {"A.B.C", true},     {"\U0001F600.TXT", true},
      {"NOTES.TXT", false},        {"notes.txt", false},      {"Makefile", false}, {"XX", false},
      {"XXf3z4Q", false},  // seven: not perl's
      {"XXf3z4Q.C", false},        {kJapaneseShown, false},   {".", false},        {"..", false},
  };
  for (const auto& [name, cacheOnly] : rows) EXPECT_EQ(CacheOnlyName(name), cacheOnly) << name;
}

// The cache folders of mounts that ended without cleaning up go when the next mount starts;
// a running mount's stays, whichever process has its recorded pid now.
TEST(MountCacheSweep, FoldersOfEndedMountsGoAndLiveOnesStay) {
  std::string pattern = q417::testing::TempPattern("vantrel-sweep-test");
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const std::string base = pattern + "/cache";
  std::string why;
  // Made by a process that ends at once, as a mount killed with SIGKILL: a downloaded copy
  // and a file kept after a failed upload stay behind.
  const auto madeByEndedProcess = [&](bool keeps) {
    int ends[2];
    EXPECT_EQ(::pipe(ends), 0);
    const pid_t child = ::fork();
    if (child == 0) {
      std::string ignored;
      auto folder = CacheFolder::Make(base, &ignored);
      if (!folder) ::_exit(1);
      ::vantrel::testing::WriteFile(folder->NewWorkPath(), "a whole downloaded copy");
      if (keeps) folder->Keep(folder->NewWorkPath(), "UNSENT.TXT");
      if (keeps) ::vantrel::testing::WriteFile(folder->Path() + "/kept/1-UNSENT.TXT", "unsent");
      const std::string path = folder->Path() + "\n";
      if (::write(ends[1], path.data(), path.size()) < 0) ::_exit(1);
      ::_exit(0);
    }
    ::close(ends[1]);
    std::string path(4096, '\0');
    const ssize_t n = ::read(ends[0], path.data(), path.size());
    ::close(ends[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    path.resize(n > 0 ? static_cast<size_t>(n - 1) : 0);
    return path;
  };
  const std::string ended = madeByEndedProcess(false);
  const std::string endedKeeping = madeByEndedProcess(true);
  ASSERT_FALSE(ended.empty());
  // Its pid is a running process's now (this one's), started at another time.
  ::vantrel::testing::WriteFile(ended + "/owner", std::to_string(::getpid()) + " 1\n");
  auto live = CacheFolder::Make(base, &why);
  ASSERT_TRUE(live) << why;
  EXPECT_FALSE(std::filesystem::exists(ended));
  EXPECT_EQ(::vantrel::testing::ReadFile(endedKeeping + "/kept/1-UNSENT.TXT"), "unsent");
  EXPECT_FALSE(std::filesystem::exists(endedKeeping + "/F000001"));

  // A live mount (this process holds its lock) whose owner file names a process that has
  // ended: the lock wins.
  ::vantrel::testing::WriteFile(live->NewWorkPath(), "in use");
  ::vantrel::testing::WriteFile(live->Path() + "/owner", "2147483 1\n");
  auto next = CacheFolder::Make(base, &why);
  ASSERT_TRUE(next) << why;
  EXPECT_EQ(::vantrel::testing::ReadFile(live->Path() + "/F000001"), "in use");
  EXPECT_TRUE(std::filesystem::exists(next->Path()));
  live->Finish();
  next->Finish();
  std::error_code ignored;
  std::filesystem::remove_all(pattern, ignored);
}

TEST(MountErrors, DeviceNumbersBecomeTheErrnoUsersKnow) {
  struct Row {
    int32_t result;
    int pcError;
    int error;
  };
  const Row rows[] = {{0, 0, 0},       {2, 0, ENOENT},  {3, 0, ENOENT}, {5, 0, EACCES},        {16, 0, EBUSY},
                      {39, 0, ENOSPC}, {80, 0, EEXIST}, {13, 0, EIO},   {-1, 0, EIO},          {-5, 0, EIO},
                      {-6, 0, EIO},    {-16, 0, EIO},   {-3, 0, EINTR}, {-16, ENOSPC, ENOSPC}, {-1, EROFS, EROFS}};
  for (const Row& row : rows) EXPECT_EQ(ErrnoForResult(row.result, row.pcError), row.error) << row.result;
}

TEST_F(MountFsTest, ALongListingCostsOneDeviceListingUntilItsLifetimeEnds) {
  // File number i holds i bytes, so a size shows which entry was found: F5.TXT must have 5.
  for (int i = 0; i < 128; ++i) device.AddFile("\\F" + std::to_string(i) + ".TXT", std::string(i, 'x'));
  std::vector<NamedNode> nodes;
  ASSERT_EQ(fs->ListDirectory("/", &nodes), 0);
  ASSERT_EQ(nodes.size(), 128u);
  // Asks for each name as a long listing does; the single List call counted below shows that the
  // answers came from the listing already fetched.
  for (const NamedNode& n : nodes) {
    NodeAttributes a;
    ASSERT_EQ(fs->GetAttributes("/" + n.name, std::nullopt, &a), 0);
  }
  NodeAttributes a;
  ASSERT_EQ(fs->GetAttributes("/f5.txt", std::nullopt, &a), 0);
  EXPECT_EQ(a.size, 5u);
  EXPECT_EQ(device.calls["List"], 1);
  // The total is checked as well, so a call of some other kind would not go unnoticed.
  EXPECT_EQ(device.Calls(), 1);

  // What another program changed shows once the listing has aged.
  device.AddFile("\\NEW.TXT", "n");
  // One tick short of the lifetime the old listing still answers, so the new file is missing; at
  // exactly the lifetime it is fetched again.
  now += MountFs::kListingLifetimeUs - 1;
  EXPECT_EQ(fs->GetAttributes("/NEW.TXT", std::nullopt, &a), -ENOENT);
  now += 1;
  EXPECT_EQ(fs->GetAttributes("/NEW.TXT", std::nullopt, &a), 0);
  EXPECT_EQ(device.calls["List"], 2);
}

TEST_F(MountFsTest, NamesShowAsStoredAndAreFoundWithoutCase) {
  // The stored path is the bytes 5C 95 5C, whose last byte is half a character. Code that split at
  // every 5C would find a wrong parent here.
  device.AddDirectory("\\" + kTableDevice);
  device.AddFile("\\" + kTableDevice + "\\" + kJapaneseDevice, "kanji");
  device.AddFile("\\README.TXT", "read me");
  // README.TXT comes first because the UTF-8 bytes of 表 are above all ASCII letters.
  EXPECT_EQ(Names("/"), (std::vector<std::string>{"README.TXT", kTableShown}));
  EXPECT_EQ(Names("/" + kTableShown), std::vector<std::string>{kJapaneseShown});
  EXPECT_EQ(ReadWhole("/readme.TXT"), "read me");
  EXPECT_EQ(ReadWhole("/" + kTableShown + "/日本.txt"), "kanji");
  NodeAttributes a;
  EXPECT_EQ(fs->GetAttributes("/" + kTableShown, std::nullopt, &a), 0);
  EXPECT_TRUE(a.directory);
  // The default date and time of a FakeDevice node, read as local time.
  EXPECT_EQ(a.modifiedSeconds, q417::LocalTimeFromDos(0x5A92, 0x6000));
  // A file used as a folder gives ENOTDIR rather than ENOENT.
  EXPECT_EQ(fs->GetAttributes("/README.TXT/X", std::nullopt, &a), -ENOTDIR);
}

TEST_F(MountFsTest, NamesWithControlCharactersOrBrokenCp932AreLeftOutAndReportedOnce) {
  struct Row {
    std::string device;  // CP932 as the device lists it
    std::string logged;  // as the report names it
  };
  const std::vector<Row> rows = {
      {"\x1B[2J.TXT", "\\033[2J.TXT"},       // clears the screen
      {"\x1B]0;PWN\x07", "\\033]0;PWN\\a"},  // retitles the window
      {"NL\nX", "NL\\nX"},                   // splits a line of find's output in two
      {"DEL\x7F.TXT", "DEL\\177.TXT"},
      {"\x85\x40.TXT", "\\205@.TXT"},  // a lead byte with no character: no CP932
  };
  for (const Row& row : rows) device.AddFile("\\" + row.device, "x");
  device.AddFile("\\OK.TXT", "fine");
  for (int listing = 0; listing < 2; ++listing) {
    const std::vector<std::string> names = Names("/");
    for (const std::string& name : names) EXPECT_FALSE(::vantrel::NeedsEscaping(name)) << name;
    EXPECT_NE(std::find(names.begin(), names.end(), "OK.TXT"), names.end());
    now += MountFs::kListingLifetimeUs;
  }
  EXPECT_EQ(device.calls["List"], 2);
  for (const Row& row : rows) {
    const std::string line = "left out " + row.logged + " in \\: ";
    const size_t first = reports.find(line);
    EXPECT_NE(first, std::string::npos) << line << "\n" << reports;
    EXPECT_EQ(reports.find(line, first + 1), std::string::npos) << "reported twice: " << line;
  }
  NodeAttributes a;
  EXPECT_EQ(fs->GetAttributes("/NL\nX", std::nullopt, &a), -ENOENT);
}

TEST_F(MountFsTest, AWrittenFileIsUploadedOnceWhenClosedWithItsTime) {
  // WriteWhole both flushes and releases; the count of one shows that the release does not send
  // the file again.
  ASSERT_EQ(WriteWhole("/notes.txt", "first"), 0);
  ASSERT_TRUE(device.Find("\\NOTES.TXT"));
  EXPECT_EQ(device.Find("\\NOTES.TXT")->contents, "first");
  EXPECT_EQ(device.calls["Upload"], 1);
  // Reading and closing sends nothing; the listing was dropped by the own change.
  EXPECT_EQ(ReadWhole("/NOTES.TXT"), "first");
  EXPECT_EQ(device.calls["Upload"], 1);
  EXPECT_EQ(device.calls["Download"], 1);
  EXPECT_EQ(Names("/"), std::vector<std::string>{"NOTES.TXT"});

  // A time set on an open file goes with the upload at its close.
  uint64_t h = 0;
  // Opened without O_TRUNC, so the old contents must survive the upload, which replaces the whole
  // file on the device.
  ASSERT_EQ(fs->Open("/NOTES.TXT", O_WRONLY, &h), 0);
  const int64_t then = q417::LocalTimeFromDos(0x5021, 0x4000);
  // With a handle given the path may be empty; the handle says which file is meant.
  ASSERT_EQ(fs->SetModified("", h, timespec{then, 0}), 0);
  // No Flush came before this, so here the release itself does the upload.
  ASSERT_EQ(fs->Release(h), 0);
  EXPECT_EQ(device.calls["Upload"], 2);
  EXPECT_EQ(device.Find("\\NOTES.TXT")->date, 0x5021);
  EXPECT_EQ(device.Find("\\NOTES.TXT")->time, 0x4000);
  EXPECT_EQ(device.Find("\\NOTES.TXT")->contents, "first");

  // On a closed file: the same DOS time sends nothing; another sends the file again.
  ASSERT_EQ(fs->SetModified("/NOTES.TXT", std::nullopt, timespec{then + 1, 500}), 0);
  EXPECT_EQ(device.calls["Upload"], 2);
  ASSERT_EQ(fs->SetModified("/NOTES.TXT", std::nullopt, timespec{then + 3600, 0}), 0);
  EXPECT_EQ(device.calls["Upload"], 3);
  // Hours begin at bit 11 of a DOS time, so 3600 seconds later adds 1 << 11: 0x4000 becomes
  // 0x4800.
  EXPECT_EQ(device.Find("\\NOTES.TXT")->time, 0x4000 + (1 << 11));
  EXPECT_EQ(device.Find("\\NOTES.TXT")->contents, "first");
}

// The copy on the PC's disk grows no further than the device can take: past its free space
// (plus what the file it replaces holds) ENOSPC, past what an upload can announce EFBIG; a copy
// cut short so is never sent, and a file cut to nothing is written afresh.
TEST_F(MountFsTest, ACopyMayNotOutgrowTheDevicesRoomAndACutCopyIsNotSent) {
  device.freeBytes = 10;
  uint64_t h = 0;
  ASSERT_EQ(fs->Create("/BIG.TXT", O_WRONLY | O_CREAT, &h), 0);
  EXPECT_EQ(fs->Write(h, "0123456789", 10, 0), 10);
  EXPECT_EQ(fs->Write(h, "X", 1, 10), -ENOSPC);
  EXPECT_EQ(fs->Write(h, "X", 1, 0x7FFFFFFF), -EFBIG);
  EXPECT_EQ(fs->Flush(h), -EFBIG);  // what close tells the program
  EXPECT_EQ(fs->Release(h), 0);
  EXPECT_EQ(device.calls["Upload"], 0);
  EXPECT_FALSE(device.Find("\\BIG.TXT"));

  // A file on the device may be replaced by one as large as it and the free space together.
  ASSERT_EQ(WriteWhole("/OLD.TXT", "0123456789"), 0);
  device.freeBytes = 5;
  ASSERT_EQ(fs->Open("/OLD.TXT", O_WRONLY | O_TRUNC, &h), 0);
  EXPECT_EQ(fs->Write(h, "abcdefghijklmno", 15, 0), 15);
  EXPECT_EQ(fs->Write(h, "p", 1, 15), -ENOSPC);
  ASSERT_EQ(fs->Truncate("", h, 0), 0);
  EXPECT_EQ(fs->Write(h, "new", 3, 0), 3);
  EXPECT_EQ(fs->Flush(h), 0);
  EXPECT_EQ(fs->Release(h), 0);
  EXPECT_EQ(device.Find("\\OLD.TXT")->contents, "new");
}

TEST_F(MountFsTest, AReadOnlyFileRefusesEveryChangeWithoutADeviceCall) {
  // 0x21 is the default 0x20 plus 0x01, the bit FakeDevice checks before it overwrites or deletes
  // a file.
  device.AddFile("\\LOCKED.TXT", "keep", 0x21);
  NodeAttributes a;
  ASSERT_EQ(fs->GetAttributes("/LOCKED.TXT", std::nullopt, &a), 0);
  EXPECT_TRUE(a.readOnly);
  uint64_t h = 0;
  EXPECT_EQ(fs->Open("/LOCKED.TXT", O_WRONLY, &h), -EACCES);
  // Truncation at open is a change too, and must be refused before the contents are dropped.
  EXPECT_EQ(fs->Open("/LOCKED.TXT", O_RDWR | O_TRUNC, &h), -EACCES);
  EXPECT_EQ(fs->Truncate("/LOCKED.TXT", std::nullopt, 0), -EACCES);
  EXPECT_EQ(fs->SetModified("/LOCKED.TXT", std::nullopt, timespec{0, 0}), -EACCES);
  // Asking for write permission would mean clearing the read-only state, which is refused; 0444
  // matches the state and succeeds without doing anything.
  EXPECT_EQ(fs->SetMode("/LOCKED.TXT", std::nullopt, 0644), -EPERM);
  EXPECT_EQ(fs->SetMode("/LOCKED.TXT", std::nullopt, 0444), 0);
  // Total equals listings: the refusals above came from the listing's attributes, not from a
  // device call.
  EXPECT_EQ(device.Calls(), device.calls["List"]);
  // Reading works, from a copy of our own.
  EXPECT_EQ(ReadWhole("/LOCKED.TXT"), "keep");
  // Unlike the changes above, this one is sent, and the refusal comes back from
  // FakeDevice::Delete.
  EXPECT_EQ(fs->Unlink("/LOCKED.TXT"), -EACCES);  // the device's 5
  EXPECT_EQ(device.Find("\\LOCKED.TXT")->contents, "keep");
}

TEST_F(MountFsTest, ADirectoryNameTheDeviceCannotTakeIsRefusedBeforeAnythingIsSent) {
  device.AddDirectory("\\SUB");
  struct Row {
    std::string path;
    int error;
  };
  const Row rows[] = {{"/TOOLONGNAME.TXT", -ENAMETOOLONG}, {"/SUB/A.B.C", -EINVAL}, {"/A:B", -EINVAL}};
  for (const Row& row : rows) EXPECT_EQ(fs->MakeDirectory(row.path), row.error) << row.path;
  EXPECT_EQ(fs->Rename("/SUB", "/LONGDIRECTORY", false), -ENAMETOOLONG);
  EXPECT_EQ(device.Calls(), device.calls["List"]);
  // Paths the commands cannot take: u_upload and u_mkdir take 63 bytes.
  std::string deep;
  for (int i = 0; i < 8; ++i) {
    deep += "/DIRECTRY";
    ASSERT_EQ(fs->MakeDirectory(deep), i < 7 ? 0 : -ENAMETOOLONG) << deep;
  }
  EXPECT_EQ(device.calls["MakeDirectory"], 7);
}

TEST_F(MountFsTest, AFailedUploadIsReturnedByCloseAndKeptInTheCache) {
  // Forces every upload to give 39, which the mount reports as ENOSPC.
  device.results["Upload"] = 39;
  int flushError = 0;
  EXPECT_EQ(WriteWhole("/BIG.DAT", "what was written", &flushError), -ENOSPC);
  EXPECT_EQ(flushError, -ENOSPC);
  EXPECT_FALSE(device.Find("\\BIG.DAT"));
  const std::vector<std::string> kept = KeptFiles();
  // One copy, not two: the release that follows the failed flush must not keep the file again. It
  // is an ASSERT because kept[0] is read next.
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(ReadFile(kept[0]), "what was written");
  // The report has to name both the file and the place of its copy, or the user could not find
  // what was saved.
  EXPECT_NE(reports.find("BIG.DAT"), std::string::npos) << reports;
  EXPECT_NE(reports.find(kept[0]), std::string::npos) << reports;
  // The kept copy outlives the mount.
  cache->Finish();
  EXPECT_EQ(ReadFile(kept[0]), "what was written");
}

TEST_F(MountFsTest, AFailedDownloadOpensNothing) {
  device.AddFile("\\A.TXT", "a");
  device.results["Download"] = -1;
  uint64_t h = 0;
  EXPECT_EQ(fs->Open("/A.TXT", O_RDONLY, &h), -EIO);
  EXPECT_EQ(Copies(), 0);
}

TEST_F(MountFsTest, TheUnmountSendsWhatIsStillOpenAndKeepsWhatCannotGo) {
  uint64_t open = 0, refused = 0, temporary = 0;
  // Left open and unflushed, so that Finish is what has to send it.
  ASSERT_EQ(fs->Create("/OPEN.TXT", O_WRONLY | O_CREAT, &open), 0);
  ASSERT_EQ(fs->Write(open, "open", 4, 0), 4);
  // fstat of an open file is its copy's.
  NodeAttributes a;
  ASSERT_EQ(fs->GetAttributes("", open, &a), 0);
  EXPECT_EQ(a.size, 4u);
  // A handle that was not given out is EBADF, even with an empty path.
  EXPECT_EQ(fs->GetAttributes("", open + 100, &a), -EBADF);
  // A close whose upload failed is not tried again at the unmount.
  ASSERT_EQ(fs->Create("/REFUSED.TXT", O_WRONLY | O_CREAT, &refused), 0);
  ASSERT_EQ(fs->Write(refused, "refused", 7, 0), 7);
  device.results["Upload"] = 39;
  ASSERT_EQ(fs->Flush(refused), -ENOSPC);
  // From here the device would accept the file, so its absence after Finish shows that no second
  // try was made.
  device.results.erase("Upload");
  // Not a valid DOS name, so it lives on the PC side and has no place on the device to go to.
  ASSERT_EQ(fs->Create("/.part.x1", O_WRONLY | O_CREAT, &temporary), 0);
  ASSERT_EQ(fs->Write(temporary, "part", 4, 0), 4);

  fs->Finish();
  ASSERT_TRUE(device.Find("\\OPEN.TXT"));
  EXPECT_EQ(device.Find("\\OPEN.TXT")->contents, "open");
  EXPECT_FALSE(device.Find("\\REFUSED.TXT"));
  // The refused flush of REFUSED.TXT and the upload of OPEN.TXT by Finish.
  EXPECT_EQ(device.calls["Upload"], 2);
  std::vector<std::string> kept;
  for (const std::string& path : KeptFiles()) kept.push_back(ReadFile(path));
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(kept, (std::vector<std::string>{"part", "refused"}));
  EXPECT_NE(reports.find(".part.x1 (a name the device cannot take)"), std::string::npos) << reports;
}

TEST_F(MountFsTest, TheUnmountAfterALostLinkKeepsWhatIsOpenWithoutTryingTheDevice) {
  uint64_t open = 0;
  ASSERT_EQ(fs->Create("/OPEN.TXT", O_WRONLY | O_CREAT, &open), 0);
  ASSERT_EQ(fs->Write(open, "open", 4, 0), 4);
  ASSERT_NO_FATAL_FAILURE(LoseLink());
  fs->Finish();
  EXPECT_EQ(device.calls["Upload"], 0);
  ASSERT_EQ(KeptFiles().size(), 1u);
  EXPECT_EQ(ReadFile(KeptFiles()[0]), "open");
}

TEST_F(MountFsTest, ALostLinkGivesEnomediumWithoutTryingTheDeviceUntilItIsAskedAgain) {
  device.AddFile("\\A.TXT", "a");
  uint64_t open = 0;
  ASSERT_EQ(fs->Open("/A.TXT", O_RDWR, &open), 0);
  ASSERT_EQ(fs->Write(open, "b", 1, 0), 1);
  ASSERT_NO_FATAL_FAILURE(LoseLink("/A.TXT"));
  NodeAttributes a;
  const int callsAfterLoss = device.Calls();
  uint64_t h = 0;
  char byte;
  uint64_t freeBytes = 0;
  EXPECT_EQ(fs->GetAttributes("/", std::nullopt, &a), -ENOMEDIUM);
  EXPECT_EQ(fs->FreeSpace(&freeBytes), -ENOMEDIUM);
  EXPECT_EQ(fs->Open("/A.TXT", O_RDONLY, &h), -ENOMEDIUM);
  EXPECT_EQ(fs->Read(open, &byte, 1, 0), -ENOMEDIUM);
  EXPECT_EQ(fs->MakeDirectory("/D"), -ENOMEDIUM);
  EXPECT_EQ(fs->Flush(open), -ENOMEDIUM);
  EXPECT_EQ(device.Calls(), callsAfterLoss);
  // The probe found no line at once: one negotiation was tried then, none since.
  EXPECT_EQ(device.reconnects, 1);
  EXPECT_NE(reports.find("no longer answers"), std::string::npos) << reports;
  // Still gone when asked again: one try, and calls fail at once until the next.
  now += MountFs::kReprobeIntervalUs;
  EXPECT_EQ(fs->GetAttributes("/A.TXT", std::nullopt, &a), -ENOMEDIUM);
  EXPECT_EQ(fs->GetAttributes("/A.TXT", std::nullopt, &a), -ENOMEDIUM);
  EXPECT_EQ(device.reconnects, 2);
  EXPECT_EQ(device.Calls(), callsAfterLoss);
  // What was written is kept, not lost.
  fs->Release(open);
  ASSERT_EQ(KeptFiles().size(), 1u);
  EXPECT_EQ(ReadFile(KeptFiles()[0]), "b");
}

// Every call is refused where it enters, before it looks at a listing or a copy; a close
// is not, and reaches the device only when it has something to send.
TEST_F(MountFsTest, EveryCallButACloseIsRefusedAtOnceWhileTheLinkIsLost) {
  device.AddFile("\\A.TXT", "a");
  device.AddFile("\\B.TXT", "b");
  device.AddDirectory("\\SUB");
  uint64_t open = 0;
  uint64_t clean = 0;
  ASSERT_EQ(fs->Open("/A.TXT", O_RDWR, &open), 0);
  ASSERT_EQ(fs->Open("/B.TXT", O_RDONLY, &clean), 0);
  ASSERT_NO_FATAL_FAILURE(LoseLink());
  NodeAttributes a;
  const int callsAfterLoss = device.Calls();
  const std::vector<std::pair<std::string, std::function<long()>>> calls = {
      {"list",
       [&] {
         std::vector<NamedNode> nodes;
         return fs->ListDirectory("/", &nodes);
       }},
      {"fstat", [&] { return fs->GetAttributes("", open, &a); }},
      {"create",
       [&] {
         uint64_t h = 0;
         return fs->Create("/NEW.TXT", O_WRONLY | O_CREAT, &h);
       }},
      {"write", [&] { return fs->Write(open, "x", 1, 0); }},
      {"truncate", [&] { return fs->Truncate("/B.TXT", std::nullopt, 0); }},
      {"ftruncate", [&] { return fs->Truncate("", open, 0); }},
      {"touch",
       [&] {
         return fs->SetModified("/B.TXT", std::nullopt, timespec{1, 0});
       }},
      {"chmod", [&] { return fs->SetMode("/B.TXT", std::nullopt, 0644); }},
      {"unlink", [&] { return fs->Unlink("/B.TXT"); }},
      {"rmdir", [&] { return fs->RemoveDirectory("/SUB"); }},
      {"rename", [&] { return fs->Rename("/B.TXT", "/C.TXT", false); }},
  };
  for (const auto& [name, call] : calls) EXPECT_EQ(call(), -ENOMEDIUM) << name;
  EXPECT_EQ(fs->Flush(clean), 0);
  EXPECT_EQ(fs->Release(clean), 0);
  EXPECT_EQ(fs->Release(open), 0);
  EXPECT_EQ(device.Calls(), callsAfterLoss);
  EXPECT_EQ(device.reconnects, 1);
  EXPECT_TRUE(KeptFiles().empty());
  EXPECT_EQ(device.Find("\\A.TXT")->contents, "a");
}

// The close's upload is where it meets the device: refused at once within the interval, it
// asks the device again after it and sends.
TEST_F(MountFsTest, ACloseAfterTheProbeIntervalFindsTheDeviceBackAndSends) {
  device.AddFile("\\A.TXT", "a");
  uint64_t open = 0;
  ASSERT_EQ(fs->Open("/A.TXT", O_RDWR, &open), 0);
  ASSERT_EQ(fs->Write(open, "b", 1, 0), 1);
  ASSERT_NO_FATAL_FAILURE(LoseLink());
  device.gone = false;
  EXPECT_EQ(fs->Flush(open), -ENOMEDIUM);
  EXPECT_EQ(device.calls["Upload"], 0);
  now += MountFs::kReprobeIntervalUs;
  EXPECT_EQ(fs->Flush(open), 0);
  EXPECT_FALSE(fs->LinkLost());
  EXPECT_EQ(device.Find("\\A.TXT")->contents, "b");
  EXPECT_EQ(fs->Release(open), 0);
  EXPECT_TRUE(KeptFiles().empty());
}

TEST_F(MountFsTest, ADeviceThatAnswersAgainIsUsedAgainWithFreshListings) {
  device.AddFile("\\A.TXT", "a");
  NodeAttributes a;
  ASSERT_EQ(fs->GetAttributes("/A.TXT", std::nullopt, &a), 0);
  ASSERT_NO_FATAL_FAILURE(LoseLink("/A.TXT"));
  // Back, and changed meanwhile by someone else.
  device.gone = false;
  device.AddFile("\\B.TXT", "bb");
  EXPECT_EQ(fs->GetAttributes("/B.TXT", std::nullopt, &a), -ENOMEDIUM);
  now += MountFs::kReprobeIntervalUs;
  ASSERT_EQ(fs->GetAttributes("/B.TXT", std::nullopt, &a), 0);
  EXPECT_EQ(a.size, 2u);
  EXPECT_FALSE(fs->LinkLost());
  EXPECT_EQ(device.reconnects, 2);  // at the loss, and at the probe after its interval
  uint64_t h = 0;
  ASSERT_EQ(fs->Open("/A.TXT", O_RDONLY, &h), 0);
  char byte = 0;
  EXPECT_EQ(fs->Read(h, &byte, 1, 0), 1);
  EXPECT_EQ(byte, 'a');
  EXPECT_EQ(fs->Release(h), 0);
  EXPECT_NE(reports.find("answers again"), std::string::npos) << reports;
}

// A device plugged in again on the same path: the call that met its old line fails, and the
// probe finds no line (the library closed it); a negotiation finds the device at once, and the
// mount goes on without a lost link.
TEST_F(MountFsTest, ADevicePluggedInAgainIsFoundByTheCallThatMetItsOldLine) {
  device.AddFile("\\A.TXT", "a");
  NodeAttributes a;
  ASSERT_EQ(fs->GetAttributes("/A.TXT", std::nullopt, &a), 0);
  device.replugged = true;
  now += MountFs::kListingLifetimeUs;
  EXPECT_EQ(fs->GetAttributes("/A.TXT", std::nullopt, &a), -EIO);
  EXPECT_FALSE(fs->LinkLost());
  EXPECT_EQ(device.reconnects, 1);
  ASSERT_EQ(fs->GetAttributes("/A.TXT", std::nullopt, &a), 0);
}

// A transfer that finds the device gone is a failed transfer (EIO); what comes after it is
// a lost device (ENOMEDIUM).
TEST_F(MountFsTest, ATransferThatFindsTheDeviceGoneFailsWithEio) {
  device.AddFile("\\A.TXT", "a");
  NodeAttributes a;
  ASSERT_EQ(fs->GetAttributes("/A.TXT", std::nullopt, &a), 0);
  device.gone = true;
  uint64_t h = 0;
  EXPECT_EQ(fs->Open("/A.TXT", O_RDONLY, &h), -EIO);
  EXPECT_TRUE(fs->LinkLost());
  EXPECT_EQ(fs->Open("/A.TXT", O_RDONLY, &h), -ENOMEDIUM);
}

TEST_F(MountFsTest, RenamesThatTheDeviceCannotDoLeaveBothFilesAndSayExdev) {
  device.AddDirectory("\\SUB");
  device.AddDirectory("\\SUB2");
  device.AddFile("\\A.TXT", "a");
  device.AddFile("\\B.TXT", "b");
  EXPECT_EQ(fs->Rename("/A.TXT", "/SUB/A.TXT", false), -EXDEV);
  EXPECT_EQ(fs->Rename("/A.TXT", "/B.TXT", true), -EEXIST);
  EXPECT_EQ(fs->Rename("/A.TXT", "/SUB", false), -EISDIR);
  EXPECT_EQ(fs->Rename("/SUB2", "/SUB", false), -EXDEV);
  EXPECT_EQ(fs->Rename("/A.TXT", "/SUB/.hidden", false), -EXDEV);
  EXPECT_EQ(fs->Rename("/SUB", "/.hidden", false), -EINVAL);
  EXPECT_EQ(device.Calls(), device.calls["List"]);
  EXPECT_EQ(device.Find("\\B.TXT")->contents, "b");
  device.RemoveDirectory("\\SUB2");
  EXPECT_EQ(fs->Rename("/a.txt", "/c.txt", false), 0);
  EXPECT_EQ(device.calls["Rename"], 1);
  EXPECT_EQ(Names("/"), (std::vector<std::string>{"B.TXT", "C.TXT", "SUB"}));
  EXPECT_EQ(fs->Rename("/SUB", "/DIR", false), 0);
  EXPECT_EQ(Names("/"), (std::vector<std::string>{"B.TXT", "C.TXT", "DIR"}));
}

TEST_F(MountFsTest, APcTemporaryReachesTheDeviceOnlyWhenRenamedIntoPlace) {
  device.AddFile("\\DATA.TXT", "old");
  // As rsync does: a hidden temporary, written, given its time, closed, renamed over the file.
  const std::string temporary = "/.DATA.TXT.a1B2c3";
  ASSERT_EQ(WriteWhole(temporary, "new contents"), 0);
  const int64_t then = q417::LocalTimeFromDos(0x5A21, 0x2000);
  ASSERT_EQ(fs->SetModified(temporary, std::nullopt, timespec{then, 0}), 0);
  EXPECT_EQ(fs->SetMode(temporary, std::nullopt, 0444), 0);
  EXPECT_EQ(device.calls["Upload"], 0);
  EXPECT_EQ(Names("/"), (std::vector<std::string>{".DATA.TXT.a1B2c3", "DATA.TXT"}));
  ASSERT_EQ(fs->Rename(temporary, "/data.txt", false), 0);
  EXPECT_EQ(device.calls["Upload"], 1);
  EXPECT_EQ(device.Find("\\DATA.TXT")->contents, "new contents");
  EXPECT_EQ(device.Find("\\DATA.TXT")->date, 0x5A21);
  EXPECT_EQ(Names("/"), std::vector<std::string>{"DATA.TXT"});
  EXPECT_EQ(Copies(), 0);

  // One whose upload fails stays where it was, and the target as it was.
  ASSERT_EQ(WriteWhole(temporary, "newer"), 0);
  device.results["Upload"] = 39;
  EXPECT_EQ(fs->Rename(temporary, "/DATA.TXT", false), -ENOSPC);
  EXPECT_EQ(device.Find("\\DATA.TXT")->contents, "new contents");
  EXPECT_EQ(ReadWhole(temporary), "newer");
  EXPECT_EQ(fs->Unlink(temporary), 0);
  EXPECT_EQ(Names("/"), std::vector<std::string>{"DATA.TXT"});
}

// Each tool's save: a temporary written whole, renamed over the file. Only the renamed file
// reaches the device, in one upload, and nothing is left in the cache.
TEST_F(MountFsTest, EverySavePatternLeavesTheDeviceExactlyTheNewFile) {
  const char* const temporaries[] = {"/sedk66dtc", "/XXf3z4Qa", "/tmp37e6c8e9", "/.NOTES.TXT.MwSxOF",
                                     "/TOOLONGNAME.TXT"};
  int saves = 0;
  for (const std::string temporary : temporaries) {
    device.AddFile("\\NOTES.TXT", "old");
    device.calls.clear();
    const std::string text = "new " + std::to_string(++saves);
    uint64_t h = 0;
    ASSERT_EQ(fs->Create(temporary, O_RDWR | O_CREAT | O_EXCL, &h), 0) << temporary;
    ASSERT_EQ(fs->Write(h, text.data(), text.size(), 0), static_cast<long>(text.size()));
    EXPECT_EQ(fs->Flush(h), 0);
    EXPECT_EQ(fs->Release(h), 0);
    std::vector<std::string> both{temporary.substr(1), "NOTES.TXT"};
    std::sort(both.begin(), both.end());
    EXPECT_EQ(Names("/"), both) << temporary;
    EXPECT_EQ(device.Calls(), device.calls["List"]) << temporary;
    ASSERT_EQ(fs->Rename(temporary, "/NOTES.TXT", false), 0) << temporary;
    EXPECT_EQ(device.Find("\\NOTES.TXT")->contents, text);
    EXPECT_EQ(device.Calls(), device.calls["List"] + 1) << temporary;
    EXPECT_EQ(device.calls["Upload"], 1);
    EXPECT_EQ(Names("/"), std::vector<std::string>{"NOTES.TXT"});
    EXPECT_EQ(Copies(), 0);
  }
  // One never renamed stays in the cache; the unmount keeps it and says so.
  ASSERT_EQ(WriteWhole("/notes-draft.txt", "draft"), 0);
  fs->Finish();
  EXPECT_EQ(device.calls["Upload"], 1);
  ASSERT_EQ(KeptFiles().size(), 1u);
  EXPECT_EQ(ReadFile(KeptFiles()[0]), "draft");
  EXPECT_NE(reports.find("notes-draft.txt (a name the device cannot take) did not reach the device"), std::string::npos)
      << reports;
}

// perl -pi's temporary, were it a DOS name, and mv over a file: the new content goes up under
// the target's name, whose old content stays until it has all arrived; then the source goes.
TEST_F(MountFsTest, ARenameOntoAFileReplacesItOnceTheNewContentHasArrived) {
  device.AddFile("\\A.TXT", "new");
  device.AddFile("\\B.TXT", "old");
  device.AddFile("\\LOCKED.TXT", "keep", 0x21);
  device.results["Upload"] = 39;
  EXPECT_EQ(fs->Rename("/A.TXT", "/B.TXT", false), -ENOSPC);
  EXPECT_EQ(device.Find("\\A.TXT")->contents, "new");
  EXPECT_EQ(device.Find("\\B.TXT")->contents, "old");
  EXPECT_EQ(device.calls["Delete"], 0);
  device.results.erase("Upload");
  EXPECT_EQ(fs->Rename("/A.TXT", "/LOCKED.TXT", false), -EACCES);
  EXPECT_EQ(Copies(), 0);

  // A reader still open on the target reads on what it held, as perl -i does.
  uint64_t h = 0;
  ASSERT_EQ(fs->Open("/B.TXT", O_RDONLY, &h), 0);
  ASSERT_EQ(fs->Rename("/a.txt", "/b.txt", false), 0);
  EXPECT_FALSE(device.Find("\\A.TXT"));
  EXPECT_EQ(device.Find("\\B.TXT")->contents, "new");
  char held[8] = {};
  EXPECT_EQ(fs->Read(h, held, sizeof held, 0), 3);
  EXPECT_EQ(std::string(held), "old");
  EXPECT_EQ(fs->Flush(h), 0);
  EXPECT_EQ(fs->Release(h), 0);
  EXPECT_EQ(ReadWhole("/B.TXT"), "new");
  EXPECT_EQ(device.calls["Rename"], 0);
  EXPECT_EQ(Names("/"), (std::vector<std::string>{"B.TXT", "LOCKED.TXT"}));
  EXPECT_EQ(Copies(), 0);
}

// cp --backup and editors that keep a backup: the file is renamed to a name the device cannot
// hold, and a new file takes its name. The device keeps the old file until the new one has
// arrived, so it never has neither.
TEST_F(MountFsTest, AFileRenamedToACacheOnlyNameStaysOnTheDeviceUntilANewOneReplacesIt) {
  device.AddFile("\\NOTES.TXT", "old");
  ASSERT_EQ(fs->Rename("/NOTES.TXT", "/NOTES.TXT.~1~", true), 0);
  EXPECT_EQ(Names("/"), std::vector<std::string>{"NOTES.TXT.~1~"});
  NodeAttributes a;
  EXPECT_EQ(fs->GetAttributes("/NOTES.TXT", std::nullopt, &a), -ENOENT);
  EXPECT_EQ(ReadWhole("/NOTES.TXT.~1~"), "old");
  EXPECT_EQ(device.Find("\\NOTES.TXT")->contents, "old");
  EXPECT_EQ(device.calls["Delete"] + device.calls["Rename"] + device.calls["Upload"], 0);

  // The new file's upload fails: the device still has the old one.
  device.results["Upload"] = 39;
  uint64_t h = 0;
  ASSERT_EQ(fs->Create("/NOTES.TXT", O_WRONLY | O_CREAT | O_EXCL, &h), 0);
  ASSERT_EQ(fs->Write(h, "new", 3, 0), 3);
  EXPECT_EQ(fs->Flush(h), -ENOSPC);
  EXPECT_EQ(device.Find("\\NOTES.TXT")->contents, "old");
  device.results.erase("Upload");
  ASSERT_EQ(fs->Write(h, "new", 3, 0), 3);
  EXPECT_EQ(fs->Flush(h), 0);
  fs->Release(h);
  EXPECT_EQ(device.Find("\\NOTES.TXT")->contents, "new");
  EXPECT_EQ(Names("/"), (std::vector<std::string>{"NOTES.TXT", "NOTES.TXT.~1~"}));
  // The backup is now on no device: the unmount keeps it.
  fs->Finish();
  ASSERT_EQ(KeptFiles().size(), 1u);
  EXPECT_EQ(ReadFile(KeptFiles()[0]), "old");
  EXPECT_EQ(device.calls["Delete"], 0);
}

TEST_F(MountFsTest, AFileUnderACacheOnlyNameTakesItsDeviceFileWhereverItGoes) {
  device.AddFile("\\GONE.TXT", "gone");
  device.AddFile("\\MOVED.TXT", "moved");
  device.AddFile("\\KEPT.TXT", "kept");
  // Removed under its new name: removed from the device.
  ASSERT_EQ(fs->Rename("/GONE.TXT", "/gone.txt~", false), 0);
  ASSERT_EQ(fs->Unlink("/gone.txt~"), 0);
  EXPECT_FALSE(device.Find("\\GONE.TXT"));
  // Renamed on to a name the device takes: there, and the old name goes once it is.
  ASSERT_EQ(fs->Rename("/MOVED.TXT", "/moved for now.txt", false), 0);
  ASSERT_EQ(fs->Rename("/moved for now.txt", "/OTHER.TXT", false), 0);
  EXPECT_FALSE(device.Find("\\MOVED.TXT"));
  EXPECT_EQ(device.Find("\\OTHER.TXT")->contents, "moved");
  // Left under a cache-only name at the unmount: the device keeps it under its old one.
  ASSERT_EQ(fs->Rename("/KEPT.TXT", "/kept-for-later.txt", false), 0);
  EXPECT_EQ(Names("/"), (std::vector<std::string>{"OTHER.TXT", "kept-for-later.txt"}));
  fs->Finish();
  EXPECT_EQ(device.Find("\\KEPT.TXT")->contents, "kept");
  EXPECT_TRUE(KeptFiles().empty());
  EXPECT_NE(reports.find("kept-for-later.txt (a name the device cannot take) stays on the device as \\KEPT.TXT"),
            std::string::npos)
      << reports;
}

TEST_F(MountFsTest, DirectoriesAndFilesComeAndGo) {
  ASSERT_EQ(fs->MakeDirectory("/docs"), 0);
  EXPECT_EQ(fs->MakeDirectory("/DOCS"), -EEXIST);
  ASSERT_EQ(WriteWhole("/docs/a.txt", "a"), 0);
  EXPECT_EQ(fs->RemoveDirectory("/docs"), -ENOTEMPTY);
  // FakeDevice::RemoveDirectory does not look for children, so the refusal above has to come from
  // the mount; zero calls confirms it.
  EXPECT_EQ(device.calls["RemoveDirectory"], 0);
  EXPECT_EQ(fs->Unlink("/docs"), -EISDIR);
  ASSERT_EQ(fs->Unlink("/DOCS/A.TXT"), 0);
  EXPECT_FALSE(device.Find("\\DOCS\\A.TXT"));
  ASSERT_EQ(fs->RemoveDirectory("/Docs"), 0);
  EXPECT_TRUE(Names("/").empty());
  EXPECT_EQ(fs->Unlink("/NONE.TXT"), -ENOENT);
  device.AddDirectory("\\CUR");
  // CUR was added behind the mount's back, so the old listing must expire before the name can be
  // found.
  now += MountFs::kListingLifetimeUs;
  device.results["RemoveDirectory"] = 16;
  EXPECT_EQ(fs->RemoveDirectory("/CUR"), -EBUSY);

  // A new file shows while it is open, before anything was sent; removed, it never is.
  uint64_t h = 0;
  ASSERT_EQ(fs->Create("/draft.txt", O_RDWR | O_CREAT, &h), 0);
  EXPECT_EQ(Names("/"), (std::vector<std::string>{"CUR", "DRAFT.TXT"}));
  // The handle stays usable after its name is gone: the write, flush and release below succeed but
  // send nothing.
  ASSERT_EQ(fs->Unlink("/DRAFT.TXT"), 0);
  ASSERT_EQ(fs->Write(h, "x", 1, 0), 1);
  EXPECT_EQ(fs->Flush(h), 0);
  EXPECT_EQ(fs->Release(h), 0);
  EXPECT_EQ(device.calls["Upload"], 1);  // A.TXT's alone
  // A.TXT's as well: DRAFT.TXT was not on the device yet, and the failed unlinks were answered
  // without a call.
  EXPECT_EQ(device.calls["Delete"], 1);
}

TEST_F(MountFsTest, TruncateOfAClosedFileSendsItAgain) {
  device.AddFile("\\LOG.TXT", "0123456789");
  // Needs the old contents: the file is fetched, cut to four bytes and sent back.
  ASSERT_EQ(fs->Truncate("/LOG.TXT", std::nullopt, 4), 0);
  EXPECT_EQ(device.Find("\\LOG.TXT")->contents, "0123");
  ASSERT_EQ(fs->Truncate("/LOG.TXT", std::nullopt, 0), 0);
  EXPECT_EQ(device.Find("\\LOG.TXT")->contents, "");
  EXPECT_EQ(device.calls["Download"], 1);  // an empty file needs nothing from the device
  // One for each truncation, the one to zero length included.
  EXPECT_EQ(device.calls["Upload"], 2);
}

TEST_F(MountFsTest, FreeSpaceComesFromTheListing) {
  device.freeBytes = 123456;
  uint64_t bytes = 0;
  ASSERT_EQ(fs->FreeSpace(&bytes), 0);
  EXPECT_EQ(bytes, 123456u);
  // Answered from the listing the first call fetched, as the count below shows.
  ASSERT_EQ(fs->FreeSpace(&bytes), 0);
  EXPECT_EQ(device.calls["List"], 1);
  device.freeBytes = -5;  // the device is not trusted
  now += MountFs::kListingLifetimeUs;
  ASSERT_EQ(fs->FreeSpace(&bytes), 0);
  // A negative count becomes 0; converted straight to uint64_t, -5 would turn into a huge amount
  // of free space.
  EXPECT_EQ(bytes, 0u);
}

}  // namespace
}  // namespace vantrel::mount::testing
