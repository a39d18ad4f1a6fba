// `vantrel shell` against the emulated device: many commands on one link, from a file or a
// pipe (stop at the first failure, or -k), interactively on a pseudo-terminal (prompt, Tab
// completion, history); and a link another program holds: who holds it, and --wait.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "cli_fixture.h"
#include "link/protocol.h"

namespace vantrel::testing {
namespace {

// True once no signal is pending for the process any more: its watching thread has taken the
// signal, so what is typed next comes after it.
bool SignalsTaken(pid_t pid) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    bool pending = false;
    while (std::getline(status, line))
      if (line.rfind("ShdPnd:", 0) == 0) pending = std::stoull(line.substr(7), nullptr, 16) != 0;
    if (!pending) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

class CliShell : public CliFixture {
 protected:
  void SetUp() override {
    CliFixture::SetUp();
    WithDevice([](vsim::Device& d) {
      d.State().disk.AddFile("\\HELLO.TXT", kHello, 0x5A92, 0x6000);
      d.State().disk.MakeDirectory("\\TREE");
      d.State().disk.AddFile("\\TREE\\FILE.TXT", kHello, 0x5A92, 0x6000);
    });
  }
};

TEST_F(CliShell, ABatchRunsOnOneLinkAndStopsAtTheFirstFailure) {
  WriteFile(Path("script"),
            "# make a folder and fill it\n"
            "mkdir DOCS\n"
            "cd DOCS\n"
            "put 'my notes.txt' NOTES.TXT\n"
            "pwd\n"
            "rm NOPE.TXT\n"
            "mkdir NEVER\n");
  WriteFile(Path("my notes.txt"), "notes");
  CliRun run = Run({"-b", "script"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "\\DOCS\n");
  EXPECT_NE(run.err.find("vantrel: rm NOPE.TXT: result 2: "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("vantrel: script, line 6: stopped at the first failure (-k goes on)\n"), std::string::npos);
  EXPECT_TRUE(DeviceStat("\\DOCS\\NOTES.TXT"));
  EXPECT_FALSE(DeviceStat("\\DOCS\\NEVER"));
  EXPECT_EQ(Negotiations(), 1u) << "one link for every command";
  EXPECT_EQ(Requests(q417::OP_END), 1u);

  // -k goes on and ends with the worst status; standard input is read when it is no terminal.
  run = Run({"shell", "-k"}, "cd /\nrm NOPE.TXT\nls --level 1\nmkdir LATER\n");
  EXPECT_EQ(run.status, 2);
  EXPECT_TRUE(DeviceStat("\\LATER"));
}

TEST_F(CliShell, ShellLinesAreCheckedLikeCommandLines) {
  struct Row {
    std::string line;
    int status;
    std::string err;
  };
  const std::vector<Row> rows = {
      {"--port /dev/null ls", 2, "--port is given when the shell starts, for its whole link"},
      {"connect", 2, "connect is not a command of the shell"},
      {"format --level 1", 2, "format in a script needs --yes"},
      {"frobnicate", 2, "no command frobnicate"},
      {"put 'open quote", 2, "a ' is not closed"},
      {"lcd /nonexistent", 6, "cannot change to /nonexistent: No such file or directory"},
      {"rm", 2, "usage: rm [-r] PATH..."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    const CliRun run = Run({"shell"}, row.line + "\n");
    EXPECT_EQ(run.status, row.status);
    EXPECT_NE(run.err.find(row.err), std::string::npos) << run.err;
  }
  EXPECT_TRUE(DeviceStat("\\HELLO.TXT")) << "format was not sent";
}

TEST_F(CliShell, LocalFolderCommands) {
  ::mkdir(Path("in").c_str(), 0700);
  WriteFile(Path("in/A.TXT"), "a");
  ::mkdir(Path("in/sub").c_str(), 0700);
  const CliRun run = Run({"shell"}, "lls in\nlcd in\nget HELLO.TXT\nput A.TXT\nlls\nhistory\n");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "A.TXT\nsub/\nA.TXT\nHELLO.TXT\nsub/\n"
            "    1  lls in\n    2  lcd in\n    3  get HELLO.TXT\n    4  put A.TXT\n    5  lls\n    6  history\n");
  EXPECT_EQ(ReadFile(Path("in/HELLO.TXT")), "hello\n");
  EXPECT_TRUE(DeviceStat("\\A.TXT"));
}

TEST_F(CliShell, OnATerminalThePromptShowsTheDirectoryAndTabCompletes) {
  SetEnvironment("TERM=dumb");
  SetEnvironment("HOME=" + folder);  // no ~/.editrc of the user's
  CliProcess shell = Start({"shell"}, StartOptions{.terminal = true});
  std::string screen;
  ASSERT_TRUE(ReadUntil(shell.outFd, "vantrel \\> ", &screen)) << screen;
  // A command, then a directory, then a file in it, each by Tab.
  const std::string keys = "c\td TR\t\n";
  ASSERT_EQ(::write(shell.inFd, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  ASSERT_TRUE(ReadUntil(shell.outFd, "vantrel \\TREE> ", &screen)) << screen;
  const std::string get = "get fi\t\n";
  ASSERT_EQ(::write(shell.inFd, get.data(), get.size()), static_cast<ssize_t>(get.size()));
  ASSERT_TRUE(ReadUntil(shell.outFd, "vantrel \\TREE> ", &screen)) << screen;
  const std::string rest = "pw\t\nexit\n";
  ASSERT_EQ(::write(shell.inFd, rest.data(), rest.size()), static_cast<ssize_t>(rest.size()));
  const CliRun run = shell.Wait();
  screen += run.out;
  EXPECT_EQ(run.status, 0) << screen;
  // "c" has several: they are shown under the line.
  EXPECT_NE(screen.find("cd  chkdsk  cp  "), std::string::npos) << screen;
  EXPECT_NE(screen.find("\\TREE\r\n"), std::string::npos) << screen;
  EXPECT_EQ(DeviceCurrentDirectory(), "\\TREE");
  EXPECT_EQ(ReadFile(Path("FILE.TXT")), "hello\n");
  EXPECT_EQ(Negotiations(), 1u);
}

// Tab on double-byte names: libedit counts the line in characters, the names are bytes.
TEST_F(CliShell, TabCompletesJapaneseNamesByCharacters) {
  const std::string folderName = "\\\x93\xFA\x96\x7B\x8C\xEA";  // \日本語 in CP932
  WithDevice([&](vsim::Device& d) {
    d.State().disk.MakeDirectory(folderName);
    d.State().disk.AddFile(folderName + "\\\x8E\xCA\x90\x5E.JPG", Bytes("jpg"), 0x5A92, 0x6000);  // 写真.JPG
  });
  SetEnvironment("TERM=dumb");
  SetEnvironment("HOME=" + folder);
  SetEnvironment("LC_ALL=C.UTF-8");
  CliProcess shell = Start({"shell"}, StartOptions{.terminal = true});
  std::string screen;
  ASSERT_TRUE(ReadUntil(shell.outFd, "vantrel \\> ", &screen)) << screen;
  const std::string list = "ls \u65E5\u672C\u8A9E/\u5199\t\n";  // ls 日本語/写<Tab>
  ASSERT_EQ(::write(shell.inFd, list.data(), list.size()), static_cast<ssize_t>(list.size()));
  ASSERT_TRUE(ReadUntil(shell.outFd, "\u5199\u771F.JPG\r\nvantrel \\> ", &screen)) << screen;
  const std::string change = "cd \u65E5\t\n";  // cd 日<Tab>
  ASSERT_EQ(::write(shell.inFd, change.data(), change.size()), static_cast<ssize_t>(change.size()));
  ASSERT_TRUE(ReadUntil(shell.outFd, "vantrel \\\u65E5\u672C\u8A9E> ", &screen)) << screen;
  const std::string end = "exit\n";
  ASSERT_EQ(::write(shell.inFd, end.data(), end.size()), static_cast<ssize_t>(end.size()));
  const CliRun run = shell.Wait();
  EXPECT_EQ(run.status, 0) << screen << run.out;
  EXPECT_EQ(DeviceCurrentDirectory(), folderName);
  EXPECT_EQ(screen.find("not found"), std::string::npos) << screen;
}

TEST_F(CliShell, HistoryIsKeptBetweenSessionsInTheStateFolder) {
  SetEnvironment("TERM=dumb");
  SetEnvironment("HOME=" + folder);
  SetEnvironment("XDG_STATE_HOME=" + Path("state"));
  const auto session = [&](const std::string& keys) {
    CliProcess shell = Start({"shell"}, StartOptions{.terminal = true});
    std::string screen;
    EXPECT_TRUE(ReadUntil(shell.outFd, "vantrel \\> ", &screen)) << screen;
    EXPECT_EQ(::write(shell.inFd, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    const CliRun run = shell.Wait();
    EXPECT_EQ(run.status, 0) << screen << run.out;
    return screen + run.out;
  };
  session("pwd\nexit\n");
  const std::string file = Path("state/vantrel/history");
  EXPECT_EQ(ReadFile(file), "pwd\nexit\n");
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The next session recalls it: the up arrow (emacs ^P) brings back the last line.
  const std::string screen = session("history\n\x10\x10\n");
  EXPECT_NE(screen.find("    1  pwd\r\n    2  exit\r\n    3  history\r\n"), std::string::npos) << screen;
  EXPECT_EQ(ReadFile(file), "pwd\nexit\nhistory\nexit\n");

  // A planted link is neither read nor written through.
  WriteFile(Path("elsewhere"), "secret\n");
  ASSERT_EQ(::unlink(file.c_str()), 0);
  ASSERT_EQ(::symlink(Path("elsewhere").c_str(), file.c_str()), 0);
  EXPECT_EQ(session("history\nexit\n").find("secret"), std::string::npos);
  EXPECT_EQ(ReadFile(Path("elsewhere")), "secret\n");
}

TEST_F(CliShell, CtrlCAtThePromptIsForgottenAndSigtermEndsTheShell) {
  SetEnvironment("TERM=dumb");
  SetEnvironment("HOME=" + folder);
  CliProcess shell = Start({"shell"}, StartOptions{.terminal = true});
  std::string screen;
  ASSERT_TRUE(ReadUntil(shell.outFd, "vantrel \\> ", &screen)) << screen;
  ASSERT_EQ(::kill(shell.pid, SIGINT), 0);
  ASSERT_TRUE(SignalsTaken(shell.pid));
  const std::string keys = "ls\n";
  ASSERT_EQ(::write(shell.inFd, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  ASSERT_TRUE(ReadUntil(shell.outFd, "TREE/\r\nvantrel \\> ", &screen)) << screen;
  ASSERT_EQ(::kill(shell.pid, SIGTERM), 0);
  const CliRun run = shell.Wait();
  EXPECT_EQ(run.status, 143) << screen << run.out;
  EXPECT_EQ(Requests(q417::OP_END), 1u) << "the link was ended";

  // A batch waiting on a pipe ends alike.
  CliProcess batch = Start({"shell"}, StartOptions{.input = "pwd\n", .holdInput = true});
  std::string seen;
  ASSERT_TRUE(ReadUntil(batch.outFd, "\\\n", &seen)) << seen;
  ASSERT_EQ(::kill(batch.pid, SIGTERM), 0);
  // Its stdin stays open until it has gone (its output ends): the end of the input is no cause.
  ReadUntil(batch.outFd, "never printed", &seen);
  EXPECT_EQ(batch.Wait().status, 143);
  EXPECT_EQ(Requests(q417::OP_END), 2u);
}

TEST_F(CliShell, ABusyLinkNamesItsHolderAndWaitWaitsForIt) {
  vsim::ServerOptions second;
  second.device.greetIntervalMs = 50;
  vsim::DeviceServer other(second);
  ASSERT_TRUE(other.Start()) << other.Error();

  // A shell reading a pipe holds the link while it waits for its next line.
  CliProcess holder = Start({"shell"}, StartOptions{.input = "pwd\n", .holdInput = true});
  std::string seen;
  ASSERT_TRUE(ReadUntil(holder.outFd, "\\\n", &seen)) << seen;

  CliRun run = RunBare({"--port", other.SlavePath(), "version"});
  EXPECT_EQ(run.status, 5);
  EXPECT_NE(run.err.find("vantrel: connect " + other.SlavePath() + ": result -6: "), std::string::npos) << run.err;
  // The shell serves its link to the user's other runs: the message says how to end it.
  EXPECT_NE(run.err.find("vantrel (pid " + std::to_string(holder.pid) + ") keeps the link on " + device->SlavePath() +
                         " as a link holder; `vantrel --port " + device->SlavePath() +
                         " disconnect` ends it; --wait SECONDS waits for it\n"),
            std::string::npos)
      << run.err;

  run = RunBare({"--port", other.SlavePath(), "--wait", "1", "version"});
  EXPECT_EQ(run.status, 5);
  EXPECT_NE(run.err.find("; it did not come free within --wait\n"), std::string::npos) << run.err;

  CliProcess waiter = Start({"--port", other.SlavePath(), "--wait", "60", "version"}, StartOptions{.withPort = false});
  ::usleep(300000);
  EXPECT_EQ(holder.Wait().status, 0);
  run = waiter.Wait();
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "1.5 56 53 00 00 00 01\n");
  other.Stop();
}

// The device's line goes away under a running shell and comes back on the same path (the
// emulator restarted, an adapter plugged in again): the command that finds it gone fails, and
// the next one opens the path again and is answered.
TEST_F(CliShell, LineThatCameBackOnItsPathServesTheNextCommand) {
  const std::string line = Path("line");
  const auto restart = [&] {
    device->Stop();
    options.linkPath = line;
    device = std::make_unique<vsim::DeviceServer>(options);
    return device->Start();
  };
  ASSERT_TRUE(restart()) << device->Error();
  CliProcess shell =
      Start({"--port", line, "shell", "-k"}, StartOptions{.input = "version\n", .withPort = false, .holdInput = true});
  std::string seen;
  ASSERT_TRUE(ReadUntil(shell.outFd, "1.5 56 53 00 00 00 01\n", &seen)) << seen;
  ASSERT_TRUE(restart()) << device->Error();
  const std::string rest = "version\nversion\nexit\n";
  ASSERT_EQ(::write(shell.inFd, rest.data(), rest.size()), static_cast<ssize_t>(rest.size()));
  const CliRun run = shell.Wait();
  EXPECT_EQ(seen + run.out, "1.5 56 53 00 00 00 01\n1.5 56 53 00 00 00 01\n") << run.err;
  EXPECT_NE(run.err.find("result -1"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace vantrel::testing
