// The PC-side rules without a device: 8.3 names and the short names made for longer ones,
// shell words, the directory a cd leads to, and which status a run of several operands keeps.
#include <gtest/gtest.h>

#include "cli/dos_short_names.h"
#include "cli/exit_status.h"
#include "cli/shell_words.h"

namespace vantrel {
namespace {

// A name passes with one to eight characters, then an optional dot and one to three more.
// LONGNAME1 has nine and fails. Case does not count. The bytes 0x95 0x5C form one CP932 character,
// so their 0x5C is no separator, while 0x95 alone is half a character and fails.
TEST(DosShortNames, WhichNamesAreEightThree) {
  struct Row {
    std::string name;
    bool dos;
  };
  const std::vector<Row> rows = {
      {"NOTE.TXT", true},
      {"note.txt", true},
      {"README", true},
      {"A.B", true},
      {"\x95\x5C.TXT", true},
      {"LONGNAME1.TXT", false},
      {"A.TEXT", false},
      {"A B.TXT", false},
      {".profile", false},
      {"A.", false},
      {"", false},
      {"A.B.C", false},
      {"PLUS+.TXT", false},
      {"\x95", false},
  };
  for (const Row& row : rows) EXPECT_EQ(IsDosName(row.name), row.dos) << row.name;
}

TEST(DosShortNames, ShortNamesAreEightThreeAndNumbered) {
  struct Row {
    std::string name;
    int n;
    std::string shortName;
  };
  // The number takes its room from the eight bytes of the stem: "~12" leaves five, LONGF, and
  // "~999999" leaves one, L. Blanks and all dots but the last go, and a plus turns into an
  // underscore. In the last row six bytes are free, but A and two double-byte characters fill
  // five, and a third would be cut in half.
  const std::vector<Row> rows = {
      {"LongFileName.txt", 1, "LONGFI~1.TXT"},
      {"LongFileName.txt", 12, "LONGF~12.TXT"},
      {"LongFileName.txt", 999999, "L~999999.TXT"},
      {"a b+c.d.html", 1, "AB_CD~1.HTM"},
      {".profile", 1, "PROFIL~1"},
      {"x.", 1, "X~1"},
      // A double-byte character is never split: 表 is 0x95 0x5C.
      {"\x95\x5C\x95\x5C\x95\x5C\x95\x5C.txt", 1, "\x95\x5C\x95\x5C\x95\x5C~1.TXT"},
      {"A\x95\x5C\x95\x5C\x95\x5C\x95\x5C", 1, "A\x95\x5C\x95\x5C~1"},
  };
  for (const Row& row : rows) {
    const auto made = ShortName(row.name, row.n);
    ASSERT_TRUE(made) << row.name;
    EXPECT_EQ(*made, row.shortName) << row.name;
    EXPECT_TRUE(IsDosName(*made)) << *made;
  }
  // Numbers run from 1 to 999999: a seven-digit one with its tilde would fill all eight bytes and
  // leave nothing of the name.
  EXPECT_FALSE(ShortName("LongFileName.txt", 0));
  EXPECT_FALSE(ShortName("LongFileName.txt", 1000000));
  // The callback answers true for a name already taken. Here only ~3 is free, so the search has to
  // pass over ~1 and ~2.
  const auto free = FreeShortName("LongFileName.txt", [](const std::string& c) { return c != "LONGFI~3.TXT"; });
  EXPECT_EQ(free, "LONGFI~3.TXT");
}

TEST(ShellWords, QuotesCommentsAndBackslashes) {
  struct Row {
    std::string line;
    std::vector<std::string> words;
  };
  const std::vector<Row> rows = {
      {"  ls   -l  ", {"ls", "-l"}},
      {"put 'my file.txt' \"A B\"", {"put", "my file.txt", "A B"}},
      {"cd \\DOCS\\SUB", {"cd", "\\DOCS\\SUB"}},
      {"rm A.TXT # not B.TXT", {"rm", "A.TXT"}},
      {"rm A#B", {"rm", "A#B"}},
      {"put ''", {"put", ""}},
      {"# only a comment", {}},
  };
  // A # opens a comment only where a word would start, so A#B stays whole. Backslashes are kept as
  // they are, since they separate device paths, and '' gives an empty word rather than none.
  for (const Row& row : rows) {
    std::vector<std::string> words;
    std::string error;
    EXPECT_TRUE(SplitWords(row.line, words, &error)) << row.line;
    EXPECT_EQ(words, row.words) << row.line;
  }
  std::vector<std::string> words;
  std::string error;
  EXPECT_FALSE(SplitWords("put 'open", words, &error));
  EXPECT_EQ(error, "a ' is not closed");
}

TEST(ShellWords, TheDirectoryACdLeadsTo) {
  struct Row {
    std::string current, operand, after;
  };
  const std::vector<Row> rows = {
      {"\\", "docs", "\\DOCS"},       {"\\DOCS", "sub/", "\\DOCS\\SUB"}, {"\\DOCS\\SUB", "..", "\\DOCS"},
      {"\\DOCS", "/", "\\"},          {"\\DOCS", "\\X\\.\\Y", "\\X\\Y"}, {"\\", "..", "\\"},
      {"\\DOCS", "A:\\TMP", "\\TMP"}, {"\\DOCS", "../OTHER", "\\OTHER"},
  };
  // The operand is resolved as text: a drive letter is dropped, "." and ".." are worked out,
  // letters become capitals, and ".." at the root stays there.
  for (const Row& row : rows) EXPECT_EQ(FolderAfterChange(row.current, row.operand), row.after) << row.operand;
}

TEST(ExitStatuses, TheWorstOfSeveralOperands) {
  // The rows rank device below link and link below cancelled. Local and verify are compared with
  // device only, so their place against the other two is not fixed here.
  EXPECT_EQ(WorstStatus(kExitOk, kExitDevice), kExitDevice);
  EXPECT_EQ(WorstStatus(kExitLocal, kExitDevice), kExitLocal);
  EXPECT_EQ(WorstStatus(kExitDevice, kExitLink), kExitLink);
  EXPECT_EQ(WorstStatus(kExitCancelled, kExitLink), kExitCancelled);
  EXPECT_EQ(WorstStatus(kExitVerify, kExitDevice), kExitVerify);
}

}  // namespace
}  // namespace vantrel
