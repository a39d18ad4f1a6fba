// `vantrel mount` as a user meets it: cp, ls, mv, rm, df, rsync on a real mount of the
// emulated device, and what happens when the device goes away.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <thread>

#include "link/protocol.h"
#include "mount_fixture.h"

namespace vantrel::testing {
namespace {

using q417::OP_DEL;
using q417::OP_DIR;
using q417::OP_END;
using q417::OP_REN;
using q417::OP_UPLOAD;

// The base class supplies the emulated device, the mount and the shell. This fixture adds the two
// files the tests work on, put on the disk before the mount starts so that its first listing
// already holds them.
class VantrelMount : public MountFixture {
 protected:
  void SetUp() override {
    MountFixture::SetUp();
    // A skip or fatal failure in the base SetUp only returns from that function. Without this
    // check the lines below would run on a fixture that was never set up.
    if (IsSkipped() || HasFatalFailure()) return;
    WithDevice([](vsim::Device& d) {
      d.State().disk.AddFile("\\HELLO.TXT", {'h', 'i', '\n'}, 0x5A92, 0x6000);
      // The extra last argument makes this file read-only; HELLO.TXT, added without it, stays
      // writable.
      d.State().disk.AddFile("\\LOCKED.TXT", {'k', 'e', 'e', 'p'}, 0x5A92, 0x6000, 0x21);
    });
    Mount();
  }

  // With no fragment given only the exit status counts, since an empty string is found in any
  // output. Scripts are chained with && so that one failing step fails the whole.
  void ExpectShell(const std::string& script, const std::string& fragment = {}) {
    const ShellRun run = Shell(script);
    EXPECT_EQ(run.status, 0) << script << "\n" << run.output;
    EXPECT_NE(run.output.find(fragment), std::string::npos) << script << "\n" << run.output;
  }
  // The status is that of the script's last command: in "cp ... ; ls mnt" it is ls that has to
  // fail, while the fragment may come from either.
  void ExpectShellFails(const std::string& script, const std::string& fragment) {
    const ShellRun run = Shell(script);
    EXPECT_NE(run.status, 0) << script << "\n" << run.output;
    EXPECT_NE(run.output.find(fragment), std::string::npos) << script << "\n" << run.output;
  }
};

TEST_F(VantrelMount, ATreeWithJapaneseNamesGoesInAndComesBackTheSame) {
  // 表 ends in the byte 0x5C in CP932, the device's separator.
  ExpectShell(
      "mkdir -p SRC/表/日本 && printf 'kanji\\n' > SRC/表/日本/メモ.TXT && "
      "head -c 300000 /dev/urandom > SRC/BIG.BIN && printf 'a\\n' > SRC/README.TXT && "
      "cp -r SRC mnt/ && cp -r mnt/SRC BACK && diff -r SRC BACK && ls mnt/SRC/表/日本",
      "メモ.TXT");
  EXPECT_TRUE(
      DeviceFile("\\SRC\\" + std::string("\x95\x5c") + "\\" + "\x93\xfa\x96\x7b" + "\\" + "\x83\x81\x83\x82.TXT"));
  ExpectShell("ls -l mnt/SRC/BIG.BIN", "300000");
}

TEST_F(VantrelMount, ALongListingOf128EntriesCostsOneDeviceListing) {
  WithDevice([](vsim::Device& d) {
    d.State().disk.MakeDirectory("\\MANY");
    d.State().disk.Fill("\\MANY", 128);
  });
  // Each run waits until the listings of the one before have aged. A bare ls reads the names
  // alone; ls -l also asks for every entry's attributes, and must not cost a call more.
  const auto listingRequests = [&](const std::string& script) {
    Shell("sleep 2.1");
    const uint32_t before = Requests(OP_DIR);
    // Both scripts print nothing but a count. The grep pattern matches regular files only, so the
    // "total" line of ls -l is not counted.
    EXPECT_EQ(Shell(script).output, "128\n") << script;
    return Requests(OP_DIR) - before;
  };
  const uint32_t names = listingRequests("ls mnt/MANY | wc -l");
  const uint32_t attributes = listingRequests("ls -l mnt/MANY | grep -c '^-rw'");
  // Two runs answered wholly from a cache would both count 0, and the equality below would then
  // prove nothing.
  EXPECT_GT(names, 0u);
  EXPECT_EQ(attributes, names);
}

TEST_F(VantrelMount, NamesWithControlCharactersNeverReachPrograms) {
  // A hostile device's names, given to files that the listing then names otherwise.
  const std::map<std::string, std::string> hostile = {
      {"A1.TXT", "\x1B[2J.TXT"}, {"A2.TXT", "\x1B]0;PWN\x07"}, {"A3.TXT", "NL\nX"}, {"A4.TXT", "DEL\x7F.TXT"}};
  WithDevice([&](vsim::Device& d) {
    vsim::Faults faults = d.GetFaults();
    for (const auto& [stored, listed] : hostile) {
      d.State().disk.AddFile("\\" + stored, {'x'}, 0x5A92, 0x6000);
      faults.listedAs[stored] = listed;
    }
    d.SetFaults(faults);
  });
  // cat -v shows a control character as ^X or M-X; none may come, nor a line of its own.
  const ShellRun found = Shell("find mnt | LC_ALL=C sort | cat -v; ls mnt | cat -v");
  EXPECT_EQ(found.status, 0) << found.output;
  EXPECT_EQ(found.output, "mnt\nmnt/HELLO.TXT\nmnt/LOCKED.TXT\nHELLO.TXT\nLOCKED.TXT\n");
  const CliRun run = Unmount();
  EXPECT_EQ(run.status, 0) << run.err;
  // Each named once in the log, escaped.
  for (const std::string name : {"\\033[2J.TXT", "\\033]0;PWN\\a", "NL\\nX", "DEL\\177.TXT"}) {
    const size_t first = run.err.find("left out " + name + " in \\: ");
    EXPECT_NE(first, std::string::npos) << name << "\n" << run.err;
    EXPECT_EQ(run.err.find("left out " + name + " in", first + 1), std::string::npos) << name;
  }
  EXPECT_EQ(run.err.find('\x1B'), std::string::npos) << run.err;
}

TEST_F(VantrelMount, FilesAndDirectoriesAsWithAnyFolder) {
  ExpectShell(
      "mkdir mnt/docs && echo one > mnt/docs/a.txt && mv mnt/docs/a.txt mnt/docs/b.txt && "
      "mv mnt/docs/b.txt mnt/ && mv mnt/HELLO.TXT mnt/B.TXT && cat mnt/b.txt && ls mnt mnt/DOCS",
      "hi\n");
  EXPECT_EQ(DeviceFile("\\B.TXT"), (std::vector<uint8_t>{'h', 'i', '\n'}));
  EXPECT_FALSE(DeviceFile("\\HELLO.TXT"));
  EXPECT_FALSE(DeviceFile("\\DOCS\\B.TXT"));
  ExpectShellFails("rmdir mnt/LOCKED.TXT", "Not a directory");
  ExpectShell("touch mnt/DOCS/X && rm mnt/b.txt mnt/docs/x && rmdir mnt/docs && ls mnt");
  EXPECT_FALSE(DeviceFile("\\B.TXT"));
  ExpectShell("df -B1 mnt | tail -1", "vantrel:");
  ExpectShell("df --output=avail -B1 mnt | tail -1 | tr -d ' '", "4");
}

TEST_F(VantrelMount, TimesReachTheDeviceAndAHiddenTemporaryIsRenamedIntoPlace) {
  // touch of a closed file sends it again with the time; DOS keeps even seconds.
  ExpectShell("touch -d '2024-01-02 03:04:06' mnt/HELLO.TXT && stat -c %y mnt/HELLO.TXT", "2024-01-02 03:04:06");
  EXPECT_EQ(DeviceFile("\\HELLO.TXT"), (std::vector<uint8_t>{'h', 'i', '\n'}));
  // As rsync and editors save: a hidden temporary written, dated, renamed over the file.
  ExpectShell(
      "printf new > mnt/.HELLO.TXT.x1Y2 && touch -d '2023-05-06 07:08:10' mnt/.HELLO.TXT.x1Y2 && "
      "mv mnt/.HELLO.TXT.x1Y2 mnt/HELLO.TXT && ls -a mnt && stat -c %y mnt/HELLO.TXT",
      "2023-05-06 07:08:10");
  EXPECT_EQ(DeviceFile("\\HELLO.TXT"), (std::vector<uint8_t>{'n', 'e', 'w'}));
  EXPECT_EQ(Shell("ls -a mnt").output, ".\n..\nHELLO.TXT\nLOCKED.TXT\n");
}

TEST_F(VantrelMount, AReadOnlyFileShowsNoWriteBitsAndRefusesWrites) {
  ExpectShell("stat -c %A mnt/LOCKED.TXT", "-r--r--r--");
  ExpectShellFails("echo more >> mnt/LOCKED.TXT", "Permission denied");
  ExpectShellFails("truncate -s 0 mnt/LOCKED.TXT", "Permission denied");
  // Neither the append nor the truncation may have touched the device before it was refused.
  EXPECT_EQ(DeviceFile("\\LOCKED.TXT"), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
  ExpectShell("cat mnt/LOCKED.TXT", "keep");
}

TEST_F(VantrelMount, ANameTheDeviceCannotTakeStaysInTheCacheAndSendsNothing) {
  ExpectShell("ls mnt");
  const vsim::DeviceCounters before = device->Counters();
  ExpectShell("echo draft > mnt/TOOLONGNAME.TXT && cat mnt/TOOLONGNAME.TXT && ls mnt", "TOOLONGNAME.TXT");
  ExpectShellFails("mkdir mnt/a.b.c", "Invalid argument");
  const vsim::DeviceCounters after = device->Counters();
  for (int op = 0; op < 256; ++op)
    if (op != OP_DIR) {
      EXPECT_EQ(after.requests[op], before.requests[op]) << "op " << op;
    }
  // Never renamed to a name the device takes: kept when the mount ends, and the log says so.
  const CliRun run = Unmount();
  EXPECT_NE(run.err.find("TOOLONGNAME.TXT (a name the device cannot take) did not reach the device"), std::string::npos)
      << run.err;
}

// How tools and editors save: each leaves the device exactly the new file, sent in one upload,
// and no temporary ever reaches it.
TEST_F(VantrelMount, EveryToolsSaveLeavesTheDeviceExactlyTheNewFile) {
  struct Row {
    const char* tool;
    const char* file;
    const char* save;  // turns "one" into "ONE"
  };
  const Row rows[] = {
      {"sed", "S1.TXT", "sed -i s/one/ONE/ mnt/S1.TXT"},
      {"perl", "S2.TXT", "perl -pi -e s/one/ONE/ mnt/S2.TXT"},
      {"/usr/bin/python3", "S3.TXT",
       "/usr/bin/python3 -c \"import os, tempfile\n"
       "fd, path = tempfile.mkstemp(dir='mnt')\n"
       "os.write(fd, b'ONE\\ntwo\\n')\n"
       "os.close(fd)\n"
       "os.replace(path, 'mnt/S3.TXT')\""},
      {"vim", "S4.TXT", "vim -es -i NONE -c '%s/one/ONE/' -c wq mnt/S4.TXT"},
      {"cp", "S5.TXT", "cp --backup=numbered expected mnt/S5.TXT && test -f mnt/S5.TXT.~1~"},
      // -I: same size, and times DOS keeps only to two seconds.
      {"rsync", "S6.TXT", "rsync -I expected mnt/S6.TXT"},
  };
  const std::string expected = "ONE\ntwo\n";
  ExpectShell("printf 'ONE\\ntwo\\n' > expected");
  int saved = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.save);
    if (Shell(std::string("command -v ") + row.tool).status != 0) {
      std::cout << "[ SKIPPED  ] " << row.tool << " is not installed\n";
      continue;
    }
    const std::string file = std::string("mnt/") + row.file;
    ExpectShell("printf 'one\\ntwo\\n' > " + file);
    const vsim::DeviceCounters before = device->Counters();
    ExpectShell(row.save);
    ExpectShell("cmp expected " + file);
    const auto onDevice = DeviceFile(std::string("\\") + row.file);
    ASSERT_TRUE(onDevice);
    EXPECT_EQ(std::string(onDevice->begin(), onDevice->end()), expected);
    const vsim::DeviceCounters after = device->Counters();
    // Only an upload makes a file on the device: one, the saved file's, and nothing removed.
    EXPECT_EQ(after.requests[OP_UPLOAD] - before.requests[OP_UPLOAD], 1u);
    EXPECT_EQ(after.requests[OP_DEL] - before.requests[OP_DEL], 0u);
    EXPECT_EQ(after.requests[OP_REN] - before.requests[OP_REN], 0u);
    ++saved;
  }
  if (saved == 0) GTEST_SKIP() << "none of the tools is installed";
  // What is left in the mount is the files and cp's backup, which lives in the cache only.
  ExpectShell("ls -a mnt | tr '\\n' ' '", ". .. HELLO.TXT LOCKED.TXT S1.TXT S2.TXT S3.TXT");
  EXPECT_NE(Shell("ls mnt").output.find("S5.TXT.~1~"), std::string::npos);
}

TEST_F(VantrelMount, ABrokenDownloadShowsNothingAndTheMountGoesOn) {
  WithDevice(
      [](vsim::Device& d) { d.State().disk.AddFile("\\PART.BIN", std::vector<uint8_t>(2000, 'p'), 0x5A92, 0x6000); });
  device->UpdateFaults([](vsim::Faults& f) { f.earlyEotAfterBlock = 3; });
  const ShellRun broken = Shell("cat mnt/PART.BIN > out.bin; status=$?; wc -c < out.bin; exit $status");
  EXPECT_NE(broken.status, 0) << broken.output;
  EXPECT_NE(broken.output.find("Input/output error"), std::string::npos) << broken.output;
  EXPECT_NE(broken.output.find("\n0\n"), std::string::npos) << broken.output;
  device->UpdateFaults([](vsim::Faults& f) { f.earlyEotAfterBlock = 0; });
  ExpectShell("wc -c < mnt/PART.BIN", "2000");
}

TEST_F(VantrelMount, OtherCommandsUseTheMountsLinkAndCannotEndIt) {
  const CliRun run = Run({"ls"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("HELLO.TXT"), std::string::npos) << run.out;
  const std::string ends = "`vantrel unmount " + mountpoint + "` ends it";
  const CliRun disconnect = Run({"disconnect"});
  EXPECT_EQ(disconnect.status, 5);
  EXPECT_NE(disconnect.err.find(ends), std::string::npos) << disconnect.err;
  // A run on another port meets the machine's lock, and is told the same way out.
  const CliRun other = RunBare({"--port", Path("no-such-port"), "version"});
  EXPECT_EQ(other.status, 5);
  EXPECT_NE(other.err.find(ends), std::string::npos) << other.err;
  EXPECT_NE(Run({"ports"}).out.find("(vantrel mount " + mountpoint + ")"), std::string::npos);
  ExpectShell("cat mnt/HELLO.TXT");
}

TEST_F(VantrelMount, TheDeviceGoingAwayGivesEnomediumAndTheMountStillEnds) {
  ExpectShell("head -c 200000 /dev/urandom > BIG.BIN && ls mnt");
  Unplug();
  ExpectShellFails("cp BIG.BIN mnt/ ; ls mnt", "Input/output error");
  ExpectShellFails("cat mnt/HELLO.TXT", "No medium found");
  const auto start = std::chrono::steady_clock::now();
  const CliRun run = Unmount();
  EXPECT_FALSE(Mounted());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_NE(run.err.find("no longer answers"), std::string::npos) << run.err;
  // What cp wrote is kept in the cache, and the log says where.
  EXPECT_NE(run.err.find("kept in"), std::string::npos) << run.err;
}

TEST_F(VantrelMount, RsyncTwiceMovesNothingTheSecondTime) {
  if (Shell("command -v rsync").status != 0) GTEST_SKIP() << "rsync is not installed";
  ExpectShell("mkdir -p TREE/SUB && echo a > TREE/A.TXT && echo b > TREE/SUB/B.TXT");
  // DOS keeps times in steps of two seconds, as FAT does.
  ExpectShell("rsync -rt --modify-window=1 TREE/ mnt/TREE/");
  ExpectShell("diff -r TREE mnt/TREE");
  const uint32_t uploads = Requests(OP_UPLOAD);
  ExpectShell("rsync -rt --modify-window=1 --stats TREE/ mnt/TREE/", "Number of regular files transferred: 0");
  // The device's own counter confirms what rsync reports from its side.
  EXPECT_EQ(Requests(OP_UPLOAD), uploads);
}

class VantrelMountPaced : public VantrelMount {
 protected:
  void SetUp() override {
    // Has to be set before the base SetUp, which mounts and puts the options to use.
    options.paceBaud = 38400;
    VantrelMount::SetUp();
  }
};

TEST_F(VantrelMountPaced, AListingDuringALongCopyWaitsItsTurn) {
  // 16 KB take about 5 s at 38400 bit/s; the ls comes in the middle.
  const ShellRun run = Shell(
      "head -c 16000 /dev/urandom > B.BIN && (cp B.BIN mnt/ & sleep 1; ls mnt; wait) && "
      "cmp B.BIN mnt/B.BIN && echo same");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("B.BIN\nHELLO.TXT\nLOCKED.TXT\nsame"), std::string::npos) << run.output;
}

TEST_F(VantrelMountPaced, TheDeviceGoneInTheMiddleOfACopyFailsItsClose) {
  ExpectShell("head -c 16000 /dev/urandom > B.BIN");
  std::thread killer([this] {
    std::this_thread::sleep_for(std::chrono::seconds(2));
    Unplug();
  });
  const ShellRun run = Shell("cp B.BIN mnt/; echo status $?");
  killer.join();
  EXPECT_NE(run.output.find("Input/output error"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("status 1"), std::string::npos) << run.output;
  const auto start = std::chrono::steady_clock::now();
  const CliRun mount = Unmount();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_NE(mount.err.find("B.BIN did not reach the device"), std::string::npos) << mount.err;
}

class VantrelMountSmallDisk : public VantrelMount {
 protected:
  void SetUp() override {
    // 65536 bytes, too few for the 100000 the test copies.
    options.device.diskBytes = 64 * 1024;
    VantrelMount::SetUp();
  }
};

// The copy may not outgrow the device's room: the write that would is refused, and what was
// written before it is not sent as if it were the whole file.
TEST_F(VantrelMountSmallDisk, ADiskFullIsRefusedByTheWriteAndNothingPartialIsSent) {
  ExpectShellFails("head -c 100000 /dev/urandom > BIG.BIN && cp BIG.BIN mnt/", "No space left on device");
  EXPECT_FALSE(DeviceFile("\\BIG.BIN"));
  EXPECT_EQ(Requests(q417::OP_UPLOAD), 0u);
  const CliRun run = Unmount();
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("BIG.BIN did not reach the device"), std::string::npos) << run.err;
  const ShellRun kept =
      Shell("f=$(echo cache/vantrel/mount-*/kept/*BIG.BIN) && cmp -n \"$(stat -c %s \"$f\")\" BIG.BIN \"$f\"");
  EXPECT_EQ(kept.status, 0) << kept.output;
  EXPECT_FALSE(DeviceFile("\\BIG.BIN"));
}

TEST_F(VantrelMount, SigtermUnmountsAndEndsTheLink) {
  const uint32_t ends = Requests(OP_END);
  ::kill(mounter.pid, SIGTERM);
  const CliRun run = Unmount();
  EXPECT_EQ(run.status, 0) << run.err;
  // Exactly one more: the signal must end the link properly, and the unmount that follows must not
  // end it again.
  EXPECT_EQ(Requests(OP_END), ends + 1);
  EXPECT_EQ(Run({"ls"}).status, 0);
}

TEST_F(VantrelMount, InTheBackgroundUntilUnmount) {
  // Ends the mount made by SetUp, which holds both the port and the mount point that the
  // background one needs.
  Unmount();
  const CliRun mounted = Run({"mount", mountpoint});
  ASSERT_EQ(mounted.status, 0) << mounted.err;
  EXPECT_TRUE(Mounted());
  ExpectShell("cat mnt/HELLO.TXT", "hi");
  const CliRun unmounted = RunBare({"unmount", mountpoint});
  EXPECT_EQ(unmounted.status, 0) << unmounted.err;
  EXPECT_FALSE(Mounted());
  // unmount returns once the background program has ended its link: the port is free.
  EXPECT_EQ(Run({"ls"}).status, 0);
}

}  // namespace
}  // namespace vantrel::testing
