// Every subcommand against the emulated device: its happy path, and one failure each with
// its exit status and its one line on stderr.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <thread>

#include "cli_fixture.h"
#include "support/loopback_port.h"
#include "common/dos_time.h"
#include "link/protocol.h"

namespace vantrel::testing {
namespace {

// Runs the vantrel program against an emulated device and checks exit status, stdout, stderr and
// what the device ended up holding or was asked. SetUp seeds the device disk, tests alter it
// through WithDevice or inject faults through UpdateFaults, and Run or Start then launches the
// program with its arguments. The exit statuses follow the cause: 1 for a result the device gave,
// 2 for wrong usage, 3 for a port or link that fails, 4 for a timeout, 6 for a failure on the PC
// side and 130 for a format that was not confirmed. Two tables drive most subcommands, and
// separate tests cover prompts, signals, terminals, tracing and network ports.
class CliCommands : public CliFixture {
 protected:
  // The base SetUp comes first because WithDevice needs the device it prepares. The two numbers
  // are a DOS date and time: 0x5A92 is year 45 after 1980, month 4, day 18, and 0x6000 is hour 12,
  // which the `ls -l` row expects as 2025-04-18 12:00:00.
  void SetUp() override {
    CliFixture::SetUp();
    WithDevice([](vsim::Device& d) {
      d.State().disk.AddFile("\\HELLO.TXT", kHello, 0x5A92, 0x6000);
      d.State().disk.MakeDirectory("\\SUB");
    });
  }
};

// Holds only for a message that is one whole line, starts with the program's name and contains the
// fragment. The assertion inside ends this helper alone, so the calling test goes on.
void ExpectOneLine(const CliRun& run, const std::string& fragment) {
  EXPECT_NE(run.err.find(fragment), std::string::npos) << run.err;
  // Without this stop an empty stderr would pass the next check: find gives npos, and size() - 1
  // wraps round to the same value.
  ASSERT_FALSE(run.err.empty());
  // The first newline must also be the last character, which rules out both a second line and a
  // missing line end.
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "not one line: " << run.err;
  EXPECT_EQ(run.err.rfind("vantrel: ", 0), 0u) << run.err;
}

// The rows form one session on one device, so their order matters and a failed row can upset those
// after it.
TEST_F(CliCommands, HappyPathsOfEverySubcommand) {
  WriteFile(Path("local.txt"), "from the PC\n");
  struct Row {
    std::vector<std::string> args;
    std::string out;  // a fragment the output holds ("" for none)
    std::function<void()> check;
  };
  // Later rows lean on earlier ones: the folder set by `cd DOCS` outlives that run, so `put` lands
  // in \DOCS, and `cd /` must come before `rmdir DOCS`. `sysfile get` makes the sys.bin that
  // `sysfile put` sends. The time row leaves out the last digit, so a clock set to 23:59:58 may
  // read 58 or 59. Format wipes the disk, so it stands near the end, with only an empty `ls` after
  // it.
  const std::vector<Row> rows = {
      {{"ls"}, "HELLO.TXT\nSUB/\n", {}},
      {{"ls", "-l"}, "----a 2025-04-18 12:00:00          6 HELLO.TXT\n", {}},
      {{"mkdir", "DOCS"}, "", {}},
      {{"cd", "DOCS"}, "", {}},
      {{"put", "local.txt", "--verify"}, "", [&] { EXPECT_TRUE(DeviceFile("\\DOCS\\LOCAL.TXT")); }},
      {{"cd", "/"}, "", {}},
      {{"get", "DOCS/LOCAL.TXT", "back.txt", "--verify"},
       "",
       [&] { EXPECT_EQ(ReadFile(Path("back.txt")), "from the PC\n"); }},
      {{"rm", "DOCS\\LOCAL.TXT"}, "", [&] { EXPECT_FALSE(DeviceFile("\\DOCS\\LOCAL.TXT")); }},
      {{"rmdir", "DOCS"}, "", {}},
      {{"cp", "HELLO.TXT", "COPY.TXT"}, "", {}},
      {{"mv", "COPY.TXT", "MOVED.TXT"}, "", [&] { EXPECT_EQ(DeviceFile("\\MOVED.TXT"), kHello); }},
      {{"time", "--set", "991231235958"}, "", {}},
      {{"time"}, "1999-12-31 23:59:5", {}},
      {{"time", "--sync"}, "", {}},
      {{"version"}, "1.5 56 53 00 00 00 01\n", {}},
      {{"power"}, "3300\n", {}},
      {{"chkdsk"}, "destroyed clusters: 0\nfloating clusters: 0\n", {}},
      {{"sysfile", "get", "sys.bin"}, "", [&] { EXPECT_EQ(ReadFile(Path("sys.bin")).size(), 512u); }},
      {{"sysfile", "put", "sys.bin"}, "", [&] { EXPECT_EQ(Requests(q417::OP_SSYSFILE), 1u); }},
      {{"connect"}, "1.5", {}},
      {{"disconnect"}, "", {}},
      {{"format", "--level", "1", "--yes"}, "", [&] { EXPECT_FALSE(DeviceFile("\\HELLO.TXT")); }},
      {{"ls"}, "", {}},
  };
  for (const Row& row : rows) {
    std::string shown;
    // Put into the trace so that a failure names the command line of its row.
    for (const std::string& a : row.args) shown += a + " ";
    SCOPED_TRACE(shown);
    const CliRun run = Run(row.args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // An empty fragment is found in any text, so the general check below proves nothing for it.
    // The `ls` after the format needs this stricter test that nothing at all is listed.
    if (row.out.empty() && row.args[0] == "ls") {
      EXPECT_EQ(run.out, "");
    }
    EXPECT_NE(run.out.find(row.out), std::string::npos) << run.out;
    // Rows with {} hold an empty std::function, which would throw if called.
    if (row.check) row.check();
  }
}

// Unlike the happy paths, these rows do not build on each other: each sets its own fault and is
// expected to fail.
TEST_F(CliCommands, FailuresGiveTheirStatusAndOneLine) {
  // At 100 bytes it is too short for a system file, and as a plain file it is no folder for
  // `backup`.
  WriteFile(Path("short.bin"), std::string(100, 'x'));
  struct Row {
    std::vector<std::string> args;
    int status;
    std::string line;                  // a fragment of the one stderr line
    std::optional<uint8_t> failingOp;  // the device answers this op with status 13
  };
  // Some messages name another command than the one typed: `time --sync` fails as `time --set`,
  // and `get -r` fails in the `ls` it begins with. For --geometry, three values, five values and a
  // trailing comma are each refused. The newline in TWO\nLINES must come out as a backslash and an
  // n, or the message would break into two lines.
  const std::vector<Row> rows = {
      {{"ls", "NODIR\\*.*"}, 1, "vantrel: ls NODIR\\*.*: result 3: ", {}},
      {{"get", "NOPE.TXT"}, 1, "vantrel: get NOPE.TXT: result 2: Original file name is wrong. : 2", {}},
      {{"put", "missing.txt"}, 6, "vantrel: put missing.txt: result -16: PC input value is wrong. :-16", {}},
      {{"rm", "NOPE.TXT"}, 1, "vantrel: rm NOPE.TXT: result 2: File error! : 2", {}},
      {{"mkdir", "SUB"}, 1, "result 5: Memory over or already exist the file/directory name. : 5", {}},
      {{"rmdir", "NODIR"}, 1, "vantrel: rmdir NODIR: result 3: Path name is wrong. : 3", {}},
      {{"cd", "NODIR"}, 1, "vantrel: cd NODIR: result 3: Path name is wrong. : 3", {}},
      {{"cp", "NOPE.TXT", "X.TXT"}, 1, "vantrel: cp NOPE.TXT X.TXT: result 2: Original file name is wrong.", {}},
      {{"mv", "NOPE.TXT", "X.TXT"}, 1, "vantrel: mv NOPE.TXT X.TXT: result 2: File error! : 2", {}},
      {{"time", "--set", "9912"},
       2,
       "expected a real time as YYYY-MM-DD hh:mm:ss (1951 to 2050) or YYMMDDhhmmss, not 9912",
       {}},
      {{"time"}, 1, "vantrel: time: result 13: TAMRIX Error :No= 13", q417::OP_GTIME},
      {{"time", "--sync"}, 1, "vantrel: time --set: result 13: ", q417::OP_STIME},
      {{"version"}, 1, "vantrel: version: result 13: ", q417::OP_VER},
      {{"power"}, 1, "vantrel: power: result 13: ", q417::OP_GPOWER},
      {{"chkdsk"}, 1, "vantrel: chkdsk: result 13: ", q417::OP_CHKDSK},
      {{"format", "--yes"}, 2, "format: --level 1, 2 or 3 is needed", {}},
      {{"format", "--level", "2", "--yes", "--geometry", "1,2,3"}, 2, "--geometry: expected", {}},
      {{"format", "--level", "2", "--yes", "--geometry", "1,2,3,4,5"}, 2, "--geometry: expected", {}},
      {{"format", "--level", "2", "--yes", "--geometry", "1,2,3,4,"}, 2, "--geometry: expected", {}},
      {{"put", "short.bin", ""}, 2, "put: an empty DEVICE name", {}},
      {{"rm", "TWO\nLINES"}, 1, "vantrel: rm TWO\\nLINES: result ", {}},
      {{"format", "--level", "1", "--yes"}, 1, "vantrel: format: result 13: ", q417::OP_FORMAT},
      {{"sysfile", "put", "short.bin"}, 6, "short.bin is not 512 bytes long; nothing sent", {}},
      {{"sysfile", "get", "nodir/sys.bin"}, 6, "vantrel: sysfile get nodir/sys.bin: result -16: ", {}},
      {{"backup", "short.bin"}, 6, "short.bin is not a folder", {}},
      {{"restore", "nofolder"}, 6, "nofolder is not a folder", {}},
      {{"get", "-r", "NODIR", "out"}, 1, "vantrel: ls NODIR: result 3: ", {}},
      {{"put", "-r", "nofolder"}, 6, "nofolder is not a folder", {}},
      {{"ls", "\xF0\x9F\x98\x80"}, 6, "the name cannot be written in CP932", {}},
      {{"frobnicate"}, 2, "no command frobnicate", {}},
      {{"ls", "--level", "1"}, 2, "--level is not an option of ls", {}},
      {{"--baud", "1234", "ls"}, 2, "--baud: no line speed 1234", {}},
  };
  for (const Row& row : rows) {
    std::string shown;
    for (const std::string& a : row.args) shown += a + " ";
    SCOPED_TRACE(shown);
    // The clear drops the fault of the row before; without it, status 13 for the time request
    // would still be set in later rows.
    device->UpdateFaults([&](vsim::Faults& f) {
      f.statusFor.clear();
      if (row.failingOp) f.statusFor[*row.failingOp] = 13;
    });
    const CliRun run = Run(row.args);
    EXPECT_EQ(run.status, row.status) << run.err;
    ExpectOneLine(run, row.line);
  }
  // Nothing of the refused system file or format went out.
  EXPECT_EQ(Requests(q417::OP_SSYSFILE), 0u);
}

// Findings are a result and not a failure, so the exit status stays 0.
TEST_F(CliCommands, CheckDiskPrintsEveryFindingThenTheClusterCounts) {
  device->UpdateFaults([](vsim::Faults& f) {
    // The expected text shows the mapping: code 0 prints as a broken file and code 2 as
    // overlapping files. The bytes 0x95 0x5C are one CP932 character, so the second is no path
    // separator, and the name must reach stdout as UTF-8.
    f.checkDisk.findings = {{0, "\\BROKEN.TXT"}, {2, "\\SUB\\\x95\x5C.DAT"}};
    f.checkDisk.destroyedClusters = 3;
    f.checkDisk.floatingClusters = 4;
  });
  const CliRun run = Run({"chkdsk"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "broken file: \\BROKEN.TXT\n"
            "overlapping files: \\SUB\\表.DAT\n"
            "destroyed clusters: 3\nfloating clusters: 4\n");
}

// The same command runs twice, with only the answer on stdin changed, so the second run shows that
// it was the refusal that kept the disk intact.
TEST_F(CliCommands, DeclinedFormatSendsNothing) {
  const CliRun run = Run({"format", "--level", "1"}, "n\n");
  EXPECT_EQ(run.status, 130);
  EXPECT_NE(run.err.find("not confirmed, nothing sent"), std::string::npos) << run.err;
  // Counted before the confirmed run below, which does send the request.
  EXPECT_EQ(Requests(q417::OP_FORMAT), 0u);
  EXPECT_TRUE(DeviceFile("\\HELLO.TXT"));
  EXPECT_EQ(Run({"format", "--level", "1"}, "y\n").status, 0);
  EXPECT_FALSE(DeviceFile("\\HELLO.TXT"));
}

TEST_F(CliCommands, CtrlCAtTheFormatPromptEndsItWithNothingSent) {
  // Stdin is held open so that the prompt goes on waiting; an end of input could end it before the
  // signal does.
  CliProcess process = Start({"format", "--level", "1"}, StartOptions{.holdInput = true});
  // Once the prompt is out (left unread for Wait), interrupt once.
  pollfd err{process.errFd, POLLIN, 0};
  // Poll only waits, for up to 10 seconds, and takes nothing out of the pipe, so Wait still
  // collects the prompt for the check on its text.
  ASSERT_GT(::poll(&err, 1, 10000), 0);
  ASSERT_EQ(::kill(process.pid, SIGINT), 0);
  const CliRun run = process.Wait();
  EXPECT_EQ(run.status, 130);
  // The newline after the prompt matters: it puts the message on a line of its own and not behind
  // the question.
  EXPECT_NE(run.err.find("[y/N] \nvantrel: format: not confirmed, nothing sent"), std::string::npos) << run.err;
  EXPECT_EQ(Requests(q417::OP_FORMAT), 0u);
}

TEST_F(CliCommands, OutputThatCannotBeWrittenIsAFailure) {
  // On Linux, every write to /dev/full fails with ENOSPC, which gives the text expected below.
  // Only stdout goes there, so stderr can still carry the message.
  const CliRun run = Start({"version"}, StartOptions{.stdoutPath = "/dev/full"}).Wait();
  EXPECT_EQ(run.status, 6);
  ExpectOneLine(run, "vantrel: cannot write the output: No space left on device");
  // The link was still ended.
  EXPECT_EQ(Requests(q417::OP_END), 1u);
}

// Sets two kinds of failure apart: a port that opens but stays quiet ends with status 4, one that
// does not exist with status 3.
TEST_F(CliCommands, SilentDeviceAndMissingPort) {
  device->UpdateFaults([](vsim::Faults& f) { f.silent = true; });
  // The one-second timeout keeps the wait for the silent device short.
  CliRun run = Run({"--timeout", "1", "connect"});
  EXPECT_EQ(run.status, 4);
  ExpectOneLine(run, "result -5: Timeout :-5: the device on " + device->SlavePath() + " did not greet");
  run = Run({"--timeout", "1", "disconnect"});
  EXPECT_EQ(run.status, 4);
  ExpectOneLine(run, "vantrel: disconnect: result -5: Timeout :-5");

  // RunBare is used so that the missing port is the one given.
  run = RunBare({"--port", Path("no-such-tty"), "version"});
  EXPECT_EQ(run.status, 3);
  ExpectOneLine(run, "result -1: Communication Error :-1: no such port " + Path("no-such-tty"));
}

TEST_F(CliCommands, ConnectLeavesTheDeviceLinkedUntilTheNextCommand) {
  ASSERT_EQ(Run({"connect"}).status, 0);
  // The device greets no more; the next command ends that link first, then negotiates.
  const CliRun run = Run({"version"});
  EXPECT_EQ(run.status, 0) << run.err;
  // A lone `version` sends one end request, for its own link. Here it sends one more for the link
  // that `connect` left open, which makes two.
  EXPECT_EQ(device->Counters().requests[q417::OP_END], 2u);
}

TEST_F(CliCommands, DeviceNamesAreUtf8OnThePcAndCp932OnTheWire) {
  // "表" is 0x95 0x5C in CP932: its second byte is a backslash.
  WriteFile(Path("in.txt"), "x");
  CliRun run = Run({"put", "in.txt", "表.TXT"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The file must sit in the root under a single name. Had 0x5C been taken for a separator, the
  // path would have been split in the middle of the character.
  EXPECT_TRUE(DeviceFile("\\\x95\x5C.TXT"));
  run = Run({"ls"});
  EXPECT_NE(run.out.find("表.TXT\n"), std::string::npos) << run.out;
  // No PC name is given, so the file is stored under the device name turned back into UTF-8.
  run = Run({"get", "表.TXT"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFile(Path("表.TXT")), "x");
}

TEST_F(CliCommands, PortsOnAMachineWithoutSerialPorts) {
  ::mkdir(Path("dev").c_str(), 0700);
  ::mkdir(Path("sys").c_str(), 0700);
  // Both roots point at empty folders, so serial ports of the machine that runs the test cannot
  // show up in the list.
  const CliRun run = RunBare({"ports"}, {"VANTREL_DEV_ROOT=" + Path("dev"), "VANTREL_SYS_ROOT=" + Path("sys")});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("no serial ports"), std::string::npos) << run.out;
}

TEST_F(CliCommands, TraceOfAVersionCallHoldsTheRequestAndTheResponse) {
  CliRun run = Run({"--trace", Path("trace.log"), "version"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string trace = ReadFile(Path("trace.log"));
  // The leading space and the TX mark tie the bytes to a line for sent data.
  const size_t request = trace.find(" TX 5: 07 00 04 00 F4 ");
  ASSERT_NE(request, std::string::npos) << trace;
  // The response carries the version bytes the program printed (1.5 56 53 00 00 00 01).
  const size_t response = trace.find("01 05 56 53 00 00 00 01", request);
  ASSERT_NE(response, std::string::npos) << trace;
  // Goes back from the match to the start of its line, so the RX mark must stand on the line of
  // these very bytes. If the match is on the first line, rfind gives npos and adding 1 wraps to 0,
  // the start of the text.
  const size_t lineStart = trace.rfind('\n', response) + 1;
  EXPECT_NE(trace.substr(lineStart, response - lineStart).find(" RX "), std::string::npos) << trace;

  // The folder does not exist, so the trace file cannot be made; that fails the command with
  // status 6.
  run = Run({"--trace", Path("no-folder/trace.log"), "version"});
  EXPECT_EQ(run.status, 6);
  ExpectOneLine(run, "--trace " + Path("no-folder/trace.log"));
}

// The file has 5000 bytes, and 5000 / 1024 is 4.88, shown as 4.9 KiB. The second run has no
// terminal on stderr and must leave it empty, so that logs and scripts see no progress text.
TEST_F(CliCommands, ProgressShowsOnATerminalOnly) {
  WithDevice(
      [](vsim::Device& d) { d.State().disk.AddFile("\\BIG.BIN", std::vector<uint8_t>(5000, 1), 0x5A92, 0x6000); });
  const CliRun run = Start({"get", "BIG.BIN"}, StartOptions{.stderrTerminal = true}).Wait();
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.err.find("BIG.BIN  4.9 KiB / 4.9 KiB  100%"), std::string::npos) << run.err;
  EXPECT_EQ(Run({"get", "BIG.BIN"}).err, "");
}

TEST_F(CliCommands, HelpForEverySubcommand) {
  for (const char* name : {"ls",      "get",    "put",     "rm",      "mkdir",      "rmdir",  "cd",
                           "cp",      "mv",     "time",    "version", "power",      "chkdsk", "format",
                           "sysfile", "backup", "restore", "connect", "disconnect", "shell",  "ports"}) {
    // Help has to work with no port given.
    const CliRun run = RunBare({name, "--help"});
    EXPECT_EQ(run.status, 0) << name;
    // Searching backwards from position 0 can match only at the start, so this is a test for a
    // prefix.
    EXPECT_EQ(run.out.rfind(std::string("Usage: vantrel ") + name, 0), 0u) << run.out;
  }
  EXPECT_EQ(RunBare({"--help"}).status, 0);
  // No arguments at all counts as wrong usage, while asking for help succeeds.
  EXPECT_EQ(RunBare({}).status, 2);
}

// Where the library knows the cause of a failure (a network port that does not open, a
// shared state it refuses), vantrel's own line tells it, and the library's line is not added.
TEST_F(CliCommands, AFailureTheLibraryExplainsIsToldInOneLine) {
  // Nothing listens on a port that was just found free, so connecting to it is refused at once.
  const std::string refused = "127.0.0.1:" + std::to_string(q417::testing::FreeLoopbackPort());
  // The fixture's own shared state, made by someone else and open to every user.
  const std::string foreign = Path("runtime") + "/vantrel-cli-" + std::to_string(::getpid());
  // The second argument of each row is its port, which the failure message below prints as
  // c.args[1].
  const struct {
    std::vector<std::string> args;
    bool foreignState;
    int status;
    std::string cause;
  } kCases[] = {
      {{"--port", "socket://" + refused, "ls"}, false, 3, "connection refused by " + refused},
      {{"--port", "rfc2217://" + refused, "version"}, false, 3, "connection refused by " + refused},
      {{"--port", device->SlavePath(), "ls"},
       true,
       6,
       "the shared state " + foreign + " is open to other users (mode 0644)"},
  };
  for (const auto& c : kCases) {
    if (c.foreignState) {
      // Creates the file and closes it in one step. If open fails it gives -1, close(-1) fails
      // too, and the assertion catches both.
      ASSERT_EQ(::close(::open(foreign.c_str(), O_CREAT | O_WRONLY, 0600)), 0);
      // Set by chmod because the mode passed to open is cut down by the umask; the expected
      // message names exactly 0644.
      ASSERT_EQ(::chmod(foreign.c_str(), 0644), 0);
    }
    const CliRun run = RunBare(c.args);
    if (c.foreignState) ::unlink(foreign.c_str());
    EXPECT_EQ(run.status, c.status) << c.args[1] << ": " << run.err;
    EXPECT_EQ(run.err.rfind("vantrel: ", 0), 0u) << run.err;
    // A second newline would mean that the library's own line was printed as well.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_NE(run.err.find(c.cause), std::string::npos) << run.err;
  }
}

TEST_F(CliCommands, PortsListsTheNetworkPortsOfTheEnvironmentAndWhetherTheyAnswer) {
  ::mkdir(Path("dev").c_str(), 0700);
  ::mkdir(Path("sys").c_str(), 0700);
  // One that listens (a socket of this test) and one that refuses (a port free a moment ago).
  int listeningPort = -1;
  // The kernel completes connections to a listening socket by itself, so the port answers although
  // this test does not call accept.
  const int listening = q417::testing::BoundLoopbackSocket(true, &listeningPort);
  ASSERT_GE(listening, 0);
  const std::string open = "127.0.0.1:" + std::to_string(listeningPort);
  const std::string refused = "127.0.0.1:" + std::to_string(q417::testing::FreeLoopbackPort());
  // COM3 answers, COM12 refuses, and COM4 names a device path, which must be left out of the
  // network ports.
  const CliRun run = RunBare(
      {"ports"}, {"VANTREL_DEV_ROOT=" + Path("dev"), "VANTREL_SYS_ROOT=" + Path("sys"),
                  "VANTREL_COM3=rfc2217://" + open, "VANTREL_COM12=socket://" + refused, "VANTREL_COM4=/dev/ttyUSB9"});
  ::close(listening);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("COM3  rfc2217://" + open + "\n  answers\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("COM12  socket://" + refused + "\n  connection refused by " + refused + "\n"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(run.out.find("ttyUSB9"), std::string::npos) << "a device path is not a network port";

  // The shell's ports lists them too.
  SetEnvironment("VANTREL_COM12=socket://" + refused);
  // The shell reads its commands from stdin and ends with status 0 when the input runs out.
  const CliRun inShell = Run({"shell"}, "ports\n");
  EXPECT_EQ(inShell.status, 0) << inShell.err;
  EXPECT_NE(inShell.out.find("COM12  socket://" + refused + "\n  connection refused by " + refused + "\n"),
            std::string::npos)
      << inShell.out;
}

// A server that takes the connection and drops it: the link fails, and the port, which does
// answer, is not named as the cause.
TEST_F(CliCommands, ANetworkPortThatDropsTheLinkFailsWithoutAPortCause) {
  int port = -1;
  const int listening = q417::testing::BoundLoopbackSocket(true, &port);
  ASSERT_GE(listening, 0);
  // Drops connections in a loop, so a program that connects again meets the same end. The loop
  // stops when accept fails, which the shutdown of the listening socket brings about.
  std::thread server([listening] {
    for (int accepted; (accepted = ::accept(listening, nullptr, nullptr)) >= 0;) ::close(accepted);
  });
  const CliRun run = RunBare({"--port", "socket://127.0.0.1:" + std::to_string(port), "version"});
  ::shutdown(listening, SHUT_RDWR);
  // Joined before the socket is closed, so the thread cannot call accept on a descriptor number
  // that has been given to something else. The checks follow the join because leaving the test
  // with a joinable thread would terminate the process.
  server.join();
  ::close(listening);
  EXPECT_EQ(run.status, 3) << run.err;
  EXPECT_NE(run.err.find("result -1"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("answers"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace vantrel::testing
