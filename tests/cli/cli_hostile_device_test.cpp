// A device that lies: names with terminal control sequences and newlines, listings that claim
// more entries than they hold. Nothing it sends may crash the program, paint the terminal or
// become the name of a PC file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <memory>

#include "cli_fixture.h"
#include "common/dos_time.h"
#include "link/protocol.h"
#include "scripted_device.h"

namespace vantrel::testing {
namespace {

constexpr uint16_t kDate = 0x5A92;
constexpr uint16_t kTime = 0x6000;

class CliHostileDevice : public CliFixture {
 protected:
  void StartScripted(ScriptedDevice::Script script) {
    m_scripted = std::make_unique<ScriptedDevice>(std::move(script));
    std::string error;
    ASSERT_TRUE(m_scripted->Start(&error)) << error;
  }

  CliRun RunScripted(std::vector<std::string> args) {
    args.insert(args.begin(), {"--port", m_scripted->SlavePath()});
    return RunBare(args);
  }

  // A PC file that already is the device's OK.TXT, so a tree walk has nothing to fetch.
  void PlaceUpToDate(const std::string& folderName) {
    ::mkdir(Path(folderName).c_str(), 0700);
    const std::string path = Path(folderName + "/OK.TXT");
    WriteFile(path, "ok");
    const time_t stamp = q417::LocalTimeFromDos(kDate, kTime);
    const utimbuf times{stamp, stamp};
    ASSERT_EQ(::utime(path.c_str(), &times), 0);
  }

  std::unique_ptr<ScriptedDevice> m_scripted;
};

bool HasRawControl(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return (b < 0x20 && b != '\n') || b == 0x7F;
  });
}

// Every line of stderr is one "vantrel: " line; n of them.
void ExpectLines(const std::string& err, size_t n) {
  EXPECT_EQ(static_cast<size_t>(std::count(err.begin(), err.end(), '\n')), n) << err;
  size_t start = 0;
  while (start < err.size()) {
    EXPECT_EQ(err.compare(start, 9, "vantrel: "), 0) << err.substr(start);
    start = err.find('\n', start) + 1;
  }
}

const std::vector<q417::DirEntry> kHostileNames = {
    Entry("\x1B]0;PWN\x07"),  // retitles the terminal window
    Entry("\x1B[2J.TXT"),     // clears the screen
    Entry("A\nB.TXT"),        // splits the line in two
    Entry("\x1B[31m", 0x10),  // a directory that colours what follows
    Entry("DEL\x7F.TXT"),    Entry("OK.TXT", 0x20, 2, kDate, kTime),
};

// Five or more entries make the library ask for the next page: it comes empty. A download
// is refused (access denied): none may be asked for.
std::vector<uint8_t> HostileListing(const ScriptedRequest& r) {
  if (r.op == q417::OP_DOWNLOAD) return Response(q417::OP_DOWNLOAD, 0, 5);
  if (r.op != q417::OP_DIR) return {};
  return r.sub == 1 ? DirectoryPage(static_cast<uint16_t>(kHostileNames.size()), kHostileNames) : DirectoryPage(0, {});
}

TEST_F(CliHostileDevice, ListingsShowControlCharactersEscaped) {
  StartScripted(HostileListing);
  CliRun run = RunScripted({"ls"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "\\033]0;PWN\\a\n\\033[2J.TXT\nA\\nB.TXT\n\\033[31m/\nDEL\\177.TXT\nOK.TXT\n");
  EXPECT_EQ(run.err, "");

  run = RunScripted({"ls", "-l"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_FALSE(HasRawControl(run.out)) << run.out;
  EXPECT_NE(run.out.find("          0 A\\nB.TXT\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("<DIR> \\033[31m\n"), std::string::npos) << run.out;
}

TEST_F(CliHostileDevice, TreeWalksRefuseNamesWithControlCharactersAndDoTheRest) {
  StartScripted(HostileListing);
  struct Row {
    std::vector<std::string> args;
    std::string folder;
    std::string summary;
    std::vector<std::string> names;  // the folder's afterwards (backup's names file records OK.TXT)
  };
  const Row rows[] = {
      {{"backup", "bk"},
       "bk",
       "backup: 0 transferred (0 bytes), 1 up to date, 0 excluded, 5 failed\n",
       {".vantrel-names", "OK.TXT"}},
      {{"get", "-r", "SUB", "out"},
       "out",
       "get: 0 transferred (0 bytes), 1 up to date, 0 excluded, 5 failed\n",
       {"OK.TXT"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args[0]);
    PlaceUpToDate(row.folder);
    const CliRun run = RunScripted(row.args);
    EXPECT_EQ(run.status, 6) << run.err;
    EXPECT_EQ(run.out, row.summary);
    EXPECT_EQ(FolderNames(Path(row.folder)), row.names);
    EXPECT_EQ(m_scripted->Requests(q417::OP_DOWNLOAD), 0);
    EXPECT_FALSE(HasRawControl(run.err)) << run.err;
    ExpectLines(run.err, 5);
    const std::string device = row.args[0] == "backup" ? "" : "SUB\\";
    EXPECT_NE(run.err.find("vantrel: get " + device +
                           "A\\nB.TXT: result -16: PC input value is wrong. :-16 Check the input value.: "
                           "the device's name cannot name a PC file\n"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("vantrel: get " + device + "\\033[31m: result -16"), std::string::npos) << run.err;
  }
}

TEST_F(CliHostileDevice, CheckDiskFindingsShowControlCharactersEscaped) {
  // Owned by the script: the device's thread may outlive this body's locals.
  StartScripted([step = 0](const ScriptedRequest& r) mutable -> std::vector<uint8_t> {
    if (r.op != q417::OP_CHKDSK) return {};
    const std::string names[] = {std::string("\\\x1B[2J\\BAD.TXT\0", 14), std::string("\\X\r\x1B]2;T\x07.TXT\0", 15)};
    if (step < 2) {
      const std::string& name = names[step++];
      // The kind byte, then the name.
      std::vector<uint8_t> body(name.size() + 1);
      body[0] = static_cast<uint8_t>(step - 1);
      std::copy(name.begin(), name.end(), body.begin() + 1);
      return Response(q417::OP_CHKDSK, 1, 0, body);
    }
    return Response(q417::OP_CHKDSK, 0, 0, {3, 0, 4, 0});
  });
  const CliRun run = RunScripted({"chkdsk"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "broken file: \\\\033[2J\\BAD.TXT\n"
            "illegal data added: \\X\\r\\033]2;T\\a.TXT\n"
            "destroyed clusters: 3\nfloating clusters: 4\n");
}

// Pages that each claim 65535 entries and hold one; then an empty page ends the listing.
ScriptedDevice::Script ClaimingPages(int pages) {
  auto served = std::make_shared<int>(0);
  return [pages, served](const ScriptedRequest& r) -> std::vector<uint8_t> {
    // A backup that believes the one entry asks for it; refused, so the walk goes on.
    if (r.op == q417::OP_DOWNLOAD) return Response(q417::OP_DOWNLOAD, 0, 5);
    if (r.op != q417::OP_DIR) return {};
    if (r.sub == 1) *served = 0;  // a listing starts again
    if ((*served)++ < pages) return DirectoryPage(0xFFFF, {Entry("F.TXT")});
    return DirectoryPage(0, {});
  };
}

// Whatever the library makes of such a listing, the program neither dies nor shows entries
// the device never sent.
void ExpectSafeListing(const CliRun& run, int pages) {
  EXPECT_LT(run.status, 128) << "killed by signal " << run.status - 128 << ": " << run.err;
  EXPECT_EQ(run.out.find("\n\n"), std::string::npos);
  EXPECT_NE(run.out.rfind("\n", 0), 0u) << "a blank first line";
  EXPECT_LE(std::count(run.out.begin(), run.out.end(), '\n'), pages + 1);
  if (run.status == 0) return;
  ExpectLines(run.err, 1);
  EXPECT_EQ(run.err.rfind("vantrel: ", 0), 0u) << run.err;
}

TEST_F(CliHostileDevice, PagesThatClaimMoreEntriesThanTheyHold) {
  for (const int pages : {1, 40}) {
    SCOPED_TRACE(std::to_string(pages) + " pages");
    StartScripted(ClaimingPages(pages));
    for (const std::vector<std::string>& args : {std::vector<std::string>{"ls"}, {"backup", "bk"}}) {
      SCOPED_TRACE(args[0]);
      const CliRun run = RunScripted(args);
      ExpectSafeListing(run, pages);
    }
  }
}

// What docs/cli.md promises for such a page: the entries it holds, and success.
TEST_F(CliHostileDevice, APageThatClaimsMoreListsWhatItHolds) {
  StartScripted([](const ScriptedRequest& r) -> std::vector<uint8_t> {
    if (r.op != q417::OP_DIR) return {};
    return DirectoryPage(200, {Entry("A.TXT"), Entry("B.TXT"), Entry("C.TXT")});
  });
  const CliRun run = RunScripted({"ls"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "A.TXT\nB.TXT\nC.TXT\n");
  EXPECT_EQ(run.err, "");
  // The same through a link holder, whose room starts as the client's does.
  const CliRun held = RunScripted({"--persist", "5", "ls"});
  EXPECT_EQ(held.status, 0) << held.err;
  EXPECT_EQ(held.out, "A.TXT\nB.TXT\nC.TXT\n");
  EXPECT_EQ(RunScripted({"disconnect"}).status, 0);
}

TEST_F(CliHostileDevice, ACountNoBufferCanTakeIsRefusedWithoutAllocatingIt) {
  // 32767 pages of 65535: 2147385345 entries, 47 GB of room if the count were believed.
  StartScripted(ClaimingPages(32767));
  const CliRun run = RunScripted({"ls"});
  ExpectSafeListing(run, 32767);
}

}  // namespace
}  // namespace vantrel::testing
