// Messages and statuses that agree across commands: a missing name, a pattern that matches
// nothing, a wildcard before the last part, a reader that went away, a busy mount.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cli_fixture.h"
#include "link/protocol.h"

namespace vantrel::testing {
namespace {

class CliMessages : public CliFixture {
 protected:
  void SetUp() override {
    CliFixture::SetUp();
    WithDevice([](vsim::Device& d) {
      d.State().disk.MakeDirectory("\\MUSIC");
      d.State().disk.MakeDirectory("\\DOCS");
      d.State().disk.MakeDirectory("\\DOCS\\2026");
      d.State().disk.AddFile("\\MUSIC\\SONG.MP3", kHello, 0x5A92, 0x6000);
      d.State().disk.AddFile("\\DOCS\\F0001.TXT", kHello, 0x5A92, 0x6000);
      d.State().disk.AddFile("\\DOCS\\2026\\A.TXT", kHello, 0x5A92, 0x6000);
    });
  }
};

TEST_F(CliMessages, AMissingNameInADirectoryThatExistsIsNotThere) {
  struct Row {
    std::vector<std::string> args;
    int status;
    std::string says;
  };
  const std::vector<Row> rows = {
      {{"ls", "MUSIC/NOPE.TXT"}, 1, ": no MUSIC/NOPE.TXT on the device (ls shows what is there)\n"},
      {{"rm", "MUSIC/NOPE.TXT"}, 1, ": no MUSIC/NOPE.TXT on the device (ls shows what is there)\n"},
      {{"get", "MUSIC/NOPE.TXT"}, 1, ": no MUSIC/NOPE.TXT on the device (ls shows what is there)\n"},
      // A directory on the way that is missing is still told as one.
      {{"ls", "NODIR/NOPE.TXT"}, 1, "a directory on the way to NODIR/NOPE.TXT is missing"},
      // A pattern that matches nothing fails, whichever command is given it.
      {{"ls", "MUSIC/*.XYZ"}, 1, "no name on the device matches *.XYZ"},
      {{"rm", "MUSIC/*.XYZ"}, 1, "no name on the device matches *.XYZ"},
      {{"get", "MUSIC/*.XYZ"}, 1, "no name on the device matches *.XYZ"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(row.args));
    const CliRun run = Run(row.args);
    EXPECT_EQ(run.status, row.status) << run.err;
    EXPECT_NE(run.err.find(row.says), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
  }
}

// A wildcard before the last part is refused by every command, before the device is asked.
TEST_F(CliMessages, AWildcardBeforeTheLastPartIsRefusedByEveryCommand) {
  const std::vector<std::vector<std::string>> rows = {
      {"ls", "D*/F0001.TXT"},          {"ls", "D*/2026/*.TXT"},     {"get", "D*/F0001.TXT"},
      {"get", "D?CS/2026/*.TXT"},      {"rm", "D*/2026/*.TXT"},     {"rm", "D*/F0001.TXT"},
      {"cp", "D*/F0001.TXT", "MUSIC"}, {"mv", "D*/*.TXT", "MUSIC"}, {"cp", "DOCS/F0001.TXT", "M*/X.TXT"},
      {"get", "-r", "D*/2026"},
  };
  for (const std::vector<std::string>& args : rows) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const uint32_t negotiations = Negotiations();
    const CliRun run = Run(args);
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_NE(run.err.find(": wildcards may stand only in the last part"), std::string::npos) << run.err;
    EXPECT_EQ(Negotiations(), negotiations);
  }
  EXPECT_TRUE(DeviceFile("\\DOCS\\F0001.TXT"));
  EXPECT_TRUE(DeviceFile("\\DOCS\\2026\\A.TXT"));
}

// `backup -v | head`: the reader going away is no failure to report; the status is the work's.
TEST_F(CliMessages, AReaderThatGoesAwayEndsQuietly) {
  CliProcess process = Start({"backup", "-v", "bk"});
  ::close(process.outFd);
  process.outFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  const CliRun run = process.Wait();
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(ReadFile(Path("bk/DOCS/2026/A.TXT")), "hello\n");
}

// A mount that a program still uses: the way to find it, not a bare refusal.
TEST_F(CliMessages, UnmountOfAMountInUseSaysHowToFindTheUser) {
  ::mkdir(Path("bin").c_str(), 0700);
  const std::string fake = Path("bin/fusermount3");
  WriteFile(fake, "#!/bin/sh\necho \"fusermount3: failed to unmount $2: Device or resource busy\" >&2\nexit 1\n");
  ::chmod(fake.c_str(), 0700);
  ::mkdir(Path("mnt").c_str(), 0700);
  const CliRun run = RunBare({"unmount", "mnt"}, {"PATH=" + Path("bin") + ":/usr/bin:/bin", "LC_ALL=C"});
  EXPECT_EQ(run.status, 6);
  EXPECT_NE(run.err.find("vantrel: unmount mnt: the mount is in use: fuser -vm mnt shows which programs use it"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(run.err.find("PC input value"), std::string::npos) << run.err;

  ::mkdir(Path("my mnt").c_str(), 0700);
  const CliRun spaced = RunBare({"unmount", "my mnt"}, {"PATH=" + Path("bin") + ":/usr/bin:/bin", "LC_ALL=C"});
  EXPECT_NE(spaced.err.find("fuser -vm 'my mnt' shows"), std::string::npos) << spaced.err;
}

}  // namespace
}  // namespace vantrel::testing
