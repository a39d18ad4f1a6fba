// docs/cli.md against the program: its exit-status table and its scripting example, run as
// written against the emulated device.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "cli_fixture.h"

namespace vantrel::testing {
namespace {

// Checks the command-line manual against the program, with the page itself as test data. One test
// parses the exit-status table into a map, provokes statuses 0 to 6 with real runs and compares
// both number and wording, then holds the table and the --help text to the same set of codes. The
// other cuts the shell script out of the page, changes nothing but its device path and runs it
// under sh, first with a failing upload and then with a working one.
std::string CliDoc() { return ReadFile(VANTREL_CLI_DOC); }

// The rows of the page's "| exit status | meaning |" table: each code, its meaning.
std::map<int, std::string> ExitTable() {
  std::map<int, std::string> rows;
  std::istringstream in(CliDoc());
  std::string line;
  bool inTable = false;
  while (std::getline(in, line)) {
    if (line.rfind("| exit status |", 0) == 0) {
      inTable = true;
      continue;
    }
    if (!inTable) continue;
    // The first line without a leading bar ends the table, so later tables on the page add no
    // rows.
    if (line.empty() || line[0] != '|') break;
    const size_t bar = line.find('|', 1);
    std::string codes = line.substr(1, bar - 1);
    const std::string meaning = line.substr(bar + 1);
    // A cell may hold several codes: " 129, 130 " becomes " 129  130 " and gives two entries with
    // one meaning. The dashes under the heading don't parse as a number and give none.
    for (char& c : codes) c = (c == ',') ? ' ' : c;
    std::istringstream each(codes);
    for (int code = 0; each >> code;) rows[code] = meaning;
  }
  return rows;
}

// The page's indented block that starts with `#!/bin/sh`.
std::string ScriptingExample() {
  std::istringstream in(CliDoc());
  std::string line, script;
  while (std::getline(in, line)) {
    if (script.empty() && line != "    #!/bin/sh") continue;
    // An empty line ends the block too, so a blank line inside the script must carry the four
    // spaces of indentation.
    if (!script.empty() && line.rfind("    ", 0) != 0) break;
    script += line.substr(4) + "\n";
  }
  return script;
}

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty, or the loop never ends.
void Replace(std::string& text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

class CliDoc : public CliFixture {};

TEST_F(CliDoc, ExitStatusTableAgreesWithTheProgram) {
  const std::map<int, std::string> table = ExitTable();
  const std::string help = RunBare({"--help"}).out;
  // Cut to this section so that numbers earlier in the help can't satisfy the checks below.
  // Without the heading, substr throws and the test fails.
  const std::string exitHelp = help.substr(help.find("Exit status:"));
  struct Row {
    int status;
    std::function<CliRun()> run;
    std::string meaning;  // words the page's row holds
  };
  const std::vector<Row> rows = {
      {0, [&] { return Run({"ls"}); }, "done"},
      {1,
       [&] {
         return Run({"get", "NOPE.TXT"});
       },
       "the device refused"},
      {2, [&] { return Run({"frobnicate"}); }, "wrong command line"},
      {3,
       [&] {
         return RunBare({"--port", Path("no-such-tty"), "ls"});
       },
       "port that is missing"},
      {3,
       [&] {
         return RunBare({"--port", "/dev/null", "ls"});
       },
       "cannot be opened"},
      {4,
       [&] {
         // The device is silent for this run only, as the rows after it use the same device.
         device->UpdateFaults([](vsim::Faults& f) { f.silent = true; });
         CliRun run = Run({"--timeout", "1", "ls"});
         device->UpdateFaults([](vsim::Faults& f) { f.silent = false; });
         return run;
       },
       "time limit"},
      {5,
       [&] {
         CliProcess holder = Start({"shell"}, StartOptions{.input = "pwd\n", .holdInput = true});
         std::string seen;
         // The answer to pwd shows that the shell is up and holds the lock before the second run
         // starts.
         EXPECT_TRUE(ReadUntil(holder.outFd, "\\\n", &seen)) << seen;
         // The shell serves its own port; a run on another port meets the machine's lock.
         CliRun run = RunBare({"--port", Path("other-tty"), "ls"});
         holder.Wait();
         return run;
       },
       "busy"},
      {6,
       [&] {
         return Run({"get", "HELLO.TXT", Path("missing/dir/x")});
       },
       "PC side"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.status);
    if (row.status == 5 || row.status == 6)
      WithDevice([](vsim::Device& d) { d.State().disk.AddFile("\\HELLO.TXT", {'h'}, 0x5A92, 0x6000); });
    const CliRun run = row.run();
    EXPECT_EQ(run.status, row.status) << run.err;
    // Ends the test here, because at() below would throw for a missing code.
    ASSERT_TRUE(table.count(row.status)) << "docs/cli.md has no row for " << row.status;
    EXPECT_NE(table.at(row.status).find(row.meaning), std::string::npos) << table.at(row.status);
  }
  // Every status the program gives has its row, and the help names the same ones.
  for (const int status : {0, 1, 2, 3, 4, 5, 6, 7, 8, 129, 130, 143}) {
    EXPECT_TRUE(table.count(status)) << status;
    // The spaces on both sides keep 1 from being found inside 129 or 130.
    EXPECT_NE(exitHelp.find(" " + std::to_string(status) + " "), std::string::npos) << status << "\n" << exitHelp;
  }
  // All twelve codes were found above, so this size leaves no room for an undocumented extra.
  EXPECT_EQ(table.size(), 12u);
}

TEST_F(CliDoc, ScriptingExampleRunsAndTellsTheStatusOfAFailedUpload) {
  std::string script = ScriptingExample();
  ASSERT_NE(script.find("put --verify report.txt"), std::string::npos) << script;
  Replace(script, "/dev/ttyUSB0", device->SlavePath());
  WriteFile(Path("example.sh"), script);
  WriteFile(Path("report.txt"), "all is well\n");
  ::mkdir(Path("bin").c_str(), 0700);
  ASSERT_EQ(::symlink(VANTREL_PROGRAM, Path("bin/vantrel").c_str()), 0);
  const auto runExample = [&] {
    // The folder is put in single quotes for the shell, so its path must not contain one.
    const std::string command = "cd '" + folder + "' && PATH='" + Path("bin") + "':/usr/bin:/bin HOME='" + folder +
                                "' XDG_RUNTIME_DIR='" + Path("runtime") + "' sh example.sh >out.txt 2>err.txt";
    return std::system(command.c_str());
  };
  // Without LOGS on the device the upload fails: the script says so with the real status.
  EXPECT_EQ(runExample(), 0) << ReadFile(Path("err.txt"));
  // The script itself ends with 0 here, so only its message tells that the upload failed.
  EXPECT_NE(ReadFile(Path("err.txt")).find("upload failed with status 1\n"), std::string::npos)
      << ReadFile(Path("err.txt"));
  EXPECT_NE(ReadFile(Path("out.txt")).find("backup: "), std::string::npos) << ReadFile(Path("out.txt"));

  WithDevice([](vsim::Device& d) { d.State().disk.MakeDirectory("\\LOGS"); });
  EXPECT_EQ(runExample(), 0) << ReadFile(Path("err.txt"));
  EXPECT_EQ(ReadFile(Path("err.txt")).find("upload failed"), std::string::npos) << ReadFile(Path("err.txt"));
  EXPECT_EQ(DeviceFile("\\LOGS\\REPORT.TXT"), Bytes("all is well\n"));
}

}  // namespace
}  // namespace vantrel::testing
