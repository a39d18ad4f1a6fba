// DOS names and paths as CP932 bytes: validity, case, wildcards, splitting at backslashes.
#include <gtest/gtest.h>

#include "disk_test_support.h"
#include "common/dos_name_rules.h"
#include "emulator/dos_path.h"
#include "emulator/reply.h"

namespace vsim::test {
namespace {

// "ソフト": the first character ends in 0x5C, the others in lower-case-looking bytes.
const std::string kSofuto = "\x83\x5C\x83\x74\x83\x67";

TEST(DosName, ValidNames) {
  // Lengths count in bytes, not characters: "ABCDEF" plus the two bytes of 表 fills the eight-byte
  // base exactly, and "B" plus 表 fills the three-byte extension.
  const std::string valid[] = {
      "A",           "README.TXT",     "12345678.123",  "A-B_C~1.$$$", "{X}.'@'", "abc.txt", "\xB1\xB2.TXT",
      kHyo + ".TXT", kSofuto + ".DOC", "ABCDEF" + kHyo, "A.B" + kHyo,
  };
  for (const std::string& name : valid) EXPECT_TRUE(q417::IsDosName(name)) << testing::PrintToString(name);
}

TEST(DosName, InvalidNames) {
  // One byte over a limit is enough to fail: "ABCDEFG" plus 表 is nine bytes, and "BC" plus 表 makes
  // a four-byte extension. A lone 0x95 is a lead byte without its second byte. The string with a
  // NUL needs its explicit length, or it would shrink to a valid "A".
  const std::string invalid[] = {
      "",
      ".",
      "..",
      "ABCDEFGHI",
      "A.TXTX",
      "A.B.C",
      "A.",
      ".TXT",
      "A B",
      "A*B",
      "A?",
      "A/B",
      "A\\B",
      "A:B",
      "A+B",
      "A\x01",
      std::string("A\0B", 3),
      "\x95",
      "\x95\x20",
      "ABCDEFG" + kHyo,
      "A.BC" + kHyo,
      "\x80",
      "\xA0",
      "\xFD",
      "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF",
  };
  for (const std::string& name : invalid) EXPECT_FALSE(q417::IsDosName(name)) << testing::PrintToString(name);
}

TEST(DosName, PatternsMayHoldWildcardsAndAnEmptyExtension) {
  for (const char* p : {"*", "*.*", "*.TXT", "A?.*", "*.", "????????.???"}) EXPECT_TRUE(q417::IsDosPattern(p)) << p;
  for (const char* p : {"", ".*", "*.****", "A*B*C*D*E", "A/*"}) EXPECT_FALSE(q417::IsDosPattern(p)) << p;
}

TEST(DosName, UpperCaseTouchesOnlySingleByteLetters) {
  EXPECT_EQ(q417::DosUpper("readme.txt"), "README.TXT");
  // 0x83 0x61 is one character; its second byte must not become 'A'.
  EXPECT_EQ(q417::DosUpper("a\x83\x61z"), "A\x83\x61Z");
  // The second bytes 0x74 and 0x67 are also the codes of 't' and 'g'; byte-wise conversion would
  // turn them into 0x54 and 0x47.
  EXPECT_EQ(q417::DosUpper(kSofuto + ".doc"), kSofuto + ".DOC");
}

struct MatchCase {
  std::string pattern;
  std::string name;
  bool matches;
};

TEST(DosName, WildcardsMatchAsDosDoes) {
  // A '?' may match nothing at the end of the base, so "A?.*" takes "A" and "AB" but not "ABC". It
  // stands for a whole character: one '?' covers both bytes of 表. A lone "*" includes the
  // extension, while "A*" leaves it empty and so misses "ABC.TXT".
  const MatchCase cases[] = {
      {"*.TXT", "A.TXT", true},
      {"*.TXT", "A.DOC", false},
      {"*.TXT", "A", false},
      {"*.txt", "A.TXT", true},
      {"A?.*", "A.X", true},
      {"A?.*", "AB.X", true},
      {"A?.*", "ABC.X", false},
      {"A?.*", "A", true},
      {"*", "A", true},
      {"*", "A.TXT", true},
      {"*.*", "A", true},
      {"A*", "ABC", true},
      {"A*", "ABC.TXT", false},
      {"*.", "ABC", true},
      {"*.", "ABC.D", false},
      {"?.TXT", kHyo + ".TXT", true},
      {"?.TXT", "AB.TXT", false},
      {kHyo + ".*", kHyo + ".TXT", true},
      {kHyo + ".*", "\x95\x5D.TXT", false},
      {"\x83\x61.*", "\x83\x41.X", false},
  };
  for (const MatchCase& c : cases) {
    EXPECT_EQ(q417::DosPatternMatches(c.pattern, c.name), c.matches)
        << testing::PrintToString(c.pattern) << " " << testing::PrintToString(c.name);
  }
}

// For a refused path only the status is compared; its absolute and parts values are not looked at.
struct PathCase {
  std::string text;
  uint16_t status;
  bool absolute;
  std::vector<std::string> parts;
};

TEST(DosPath, SplitsAtSingleByteBackslashesOnly) {
  // A drive needs a letter, so "1:X" stays one part. "A:X\Y" names a drive but is still relative.
  // An empty part, as in "X\" or "X\\Y", refuses the whole path.
  const PathCase cases[] = {
      {"", 0, false, {}},
      {"\\", 0, true, {}},
      {"A:", 0, false, {}},
      {"a:\\X", 0, true, {"X"}},
      {"A:X\\Y", 0, false, {"X", "Y"}},
      {"SUB\\A.TXT", 0, false, {"SUB", "A.TXT"}},
      {"..\\X", 0, false, {"..", "X"}},
      {kHyo + ".TXT", 0, false, {kHyo + ".TXT"}},
      {"\\DIR\\" + kHyo + "\\F", 0, true, {"DIR", kHyo, "F"}},
      {kHyo + "\\" + kSofuto, 0, false, {kHyo, kSofuto}},
      {"1:X", 0, false, {"1:X"}},
      {"B:\\X", status::kInvalidDrive, false, {}},
      {"z:", status::kInvalidDrive, false, {}},
      {"\\\\X", status::kPathNotFound, false, {}},
      {"X\\", status::kPathNotFound, false, {}},
      {"X\\\\Y", status::kPathNotFound, false, {}},
      {"X\\\x95", status::kPathNotFound, false, {}},
      {"\x95\x0A\\X", status::kPathNotFound, false, {}},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    DosPath path;
    ASSERT_EQ(ParseDosPath(c.text, path), c.status);
    if (c.status != 0) continue;
    EXPECT_EQ(path.absolute, c.absolute);
    EXPECT_EQ(path.parts, c.parts);
  }
}

}  // namespace
}  // namespace vsim::test
