// The backup folder's names file as text: what a record is written as, what comes back, and
// which lines are left out.
#include "cli/names_file.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

// The name must survive writing and parsing byte for byte, while the text keeps one line a record
// and tabs between fields, so control characters and backslashes cannot stand raw in it.
TEST(NamesFile, EveryByteOfAPcNameComesBackAndNoneBreaksTheLine) {
  std::string awkward;
  // Starts at 1 because a NUL is refused in a PC path; the next test has a row for that.
  for (int b = 1; b < 0x20; ++b) awkward += static_cast<char>(b);
  // The literal characters \x41 must come back as those four characters and not as the letter A,
  // so the backslash itself has to be escaped on writing.
  awkward += "\x7F\\x41\\\\ 日本語";
  NamesFile names;
  // Size, date and time carry edge values: 4294967295 is the largest 32-bit number, and one more
  // is refused as unreadable in the next test.
  names.Set({false, "DIR/LONGNA~1.TXT", "dir\tone/" + awkward, 4294967295u, 0xFFFF, 0x0001});
  names.Set({true, "DIR", "dir\tone", 0, 0, 0});
  const std::string text = names.Text();
  // The header, the column line and one line a record.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4) << text;
  NamesFile again;
  std::string problem;
  EXPECT_EQ(again.Parse(text, &problem), 0) << problem;
  // The record was set in upper case and is looked up in lower case, so device paths match
  // regardless of case.
  const NamesRecord* file = again.ByDevice("dir/longna~1.txt");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->pcPath, "dir\tone/" + awkward);
  EXPECT_EQ(file->size, 4294967295u);
  EXPECT_EQ(file->date, 0xFFFF);
  EXPECT_EQ(file->time, 0x0001);
  ASSERT_TRUE(again.ByPc("dir\tone"));
  EXPECT_TRUE(again.ByPc("dir\tone")->directory);
  // Writing the parsed records again gives the same text, so nothing is lost or reordered in a
  // round trip.
  EXPECT_EQ(again.Text(), text);
}

// Parse returns how many lines it left out and describes the problem with its line number; a bad
// line must not cost the good record before it.
TEST(NamesFile, LinesThatDoNotFitAreLeftOutAndTheRestIsKept) {
  const struct {
    const char* line;
    const char* problem;
  } rows[] = {
      {"f\tA.TXT\tA\\x4\t1\t0000\t0000", "no PC path inside the folder"},  // an escape cut short
      {"f\tA.TXT\tA\\\t1\t0000\t0000", "no PC path inside the folder"},    // a backslash at the end
      {"f\tA.TXT\ta//b\t1\t0000\t0000", "no PC path inside the folder"},
      {"f\tA.TXT\ta/./b\t1\t0000\t0000", "no PC path inside the folder"},
      {"f\tA.TXT\tA\\x00B\t1\t0000\t0000", "no PC path inside the folder"},  // a NUL
      {"f\tLONG NAME.TXT\tA\t1\t0000\t0000", "no device path of 8.3 names"},
      {"f\tA.TXT/\tA\t1\t0000\t0000", "no device path of 8.3 names"},
      {"f\tA.TXT\tA\t-1\t0000\t0000", "size, date or time unreadable"},
      {"f\tA.TXT\tA\t4294967296\t0000\t0000", "size, date or time unreadable"},
      {"f\tA.TXT\tA\t1\t000\t0000", "size, date or time unreadable"},
      {"f\tA.TXT\tA\t1\t0000\t000G", "size, date or time unreadable"},
      {"F\tA.TXT\tA\t1\t0000\t0000", "kind is not f or d"},
      {"f\tA.TXT\tA\t1\t0000\t0000\t", "not six fields"},
      {"f\tOK.TXT\tother\t1\t0000\t0000", "a path that an earlier line has"},  // OK.TXT again
      {"f\tB.TXT\tok\t1\t0000\t0000", "a path that an earlier line has"},      // its PC path again
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line);
    NamesFile names;
    std::string problem;
    EXPECT_EQ(names.Parse("# comment\nf\tOK.TXT\tok\t1\t0000\t0000\n\n" + std::string(row.line) + "\n", &problem), 1);
    EXPECT_EQ(problem, std::string("line 4: ") + row.problem);
    ASSERT_TRUE(names.ByDevice("OK.TXT"));
    EXPECT_EQ(names.ByDevice("OK.TXT")->pcPath, "ok");
  }
}

// The third record shares its device path with the first and its PC path with the second. Both
// must go, or one path would lead to two records.
TEST(NamesFile, ARecordReplacesTheRecordsOfEitherOfItsPaths) {
  NamesFile names;
  names.Set({false, "A~1.TXT", "a one.txt", 1, 0, 0});
  names.Set({false, "A~2.TXT", "a two.txt", 2, 0, 0});
  names.Set({false, "A~1.TXT", "a two.txt", 3, 0, 0});
  EXPECT_FALSE(names.ByPc("a one.txt"));
  EXPECT_FALSE(names.ByDevice("A~2.TXT"));
  ASSERT_TRUE(names.ByPc("a two.txt"));
  EXPECT_EQ(names.ByPc("a two.txt")->size, 3u);
}

// A long name's short form here is its first six letters without spaces, in upper case, then a
// tilde and a number: "My Documents" gives MYDOCU~1. The number may differ, but a leading zero is
// refused.
TEST(NamesFile, PairsOnlyANameWithItsOwnShortNames) {
  EXPECT_TRUE(NamesOfOneFile("LONGNA~1.TXT", "Long name.txt"));
  EXPECT_TRUE(NamesOfOneFile("LONGNA~2.TXT", "Long name.txt"));
  EXPECT_TRUE(NamesOfOneFile("NOTE.TXT", "note.txt"));
  EXPECT_TRUE(NamesOfOneFile("MYDOCU~1", "My Documents"));
  EXPECT_FALSE(NamesOfOneFile("SHORT.TXT", "Long name.txt"));
  EXPECT_FALSE(NamesOfOneFile("LONGNA~1.TXT", "LONGNA~2.TXT"));  // an 8.3 PC name is its own
  EXPECT_FALSE(NamesOfOneFile("OTHERN~1.TXT", "Long name.txt"));
  EXPECT_FALSE(NamesOfOneFile("LONGNA~01.TXT", "Long name.txt"));
}

}  // namespace
}  // namespace vantrel
