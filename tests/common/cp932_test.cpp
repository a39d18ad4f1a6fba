#include "common/cp932.h"

#include <gtest/gtest.h>

namespace q417 {
namespace {

// The bytes as the device sends them: 0x5C is the backslash, and it is also the second
// byte of characters like ソ (83 5C) and 表 (95 5C).
TEST(Cp932, DecodesDeviceNames) {
  EXPECT_EQ(Cp932ToUtf8("\\DATA\\A.TXT"), "\\DATA\\A.TXT");
  EXPECT_EQ(Cp932ToUtf8("\x83\x5c\x95\x5c\\"), "ソ表\\");
  EXPECT_EQ(Cp932ToUtf8("~\x81\x60"), "~～");  // CP932, not JIS: 7E stays a tilde
  EXPECT_EQ(Cp932ToUtf8("\xb1\xb2"), "ｱｲ");    // single-byte katakana
  EXPECT_EQ(Cp932ToUtf8(""), "");
}

TEST(Cp932, DamagedBytesBecomeReplacementsAndDecodingGoesOn) {
  EXPECT_EQ(Cp932ToUtf8("A\x80"
                        "B"),
            "A\uFFFDB");
  EXPECT_EQ(Cp932ToUtf8("AB\x83"), "AB\uFFFD");  // a lead byte cut off at the end
  EXPECT_EQ(Cp932ToUtf8(std::string_view("A\0B", 3)), std::string("A\0B", 3));
  // A name longer than one conversion buffer.
  std::string longName;
  std::string expected;
  for (int i = 0; i < 300; ++i) {
    longName += "\x83\x5c";
    expected += "ソ";
  }
  EXPECT_EQ(Cp932ToUtf8(longName), expected);
}

TEST(Cp932, EncodesWhatCp932CanHold) {
  EXPECT_EQ(Utf8ToCp932(" ただ今，中断処理中です．"),
            std::string("\x20\x82\xbd\x82\xbe\x8d\xa1\x81\x43\x92\x86\x92\x66\x8f\x88\x97\x9d\x92\x86\x82\xc5\x82\xb7"
                        "\x81\x44"));
  EXPECT_EQ(Utf8ToCp932("\\ソ\\表.TXT"), std::string("\\\x83\x5c\\\x95\x5c.TXT"));
  EXPECT_EQ(Utf8ToCp932(""), std::string());
}

TEST(Cp932, RefusesWhatItCannotHold) {
  EXPECT_EQ(Utf8ToCp932("snowman ☃"), std::nullopt);
  EXPECT_EQ(Utf8ToCp932("emoji 😀"), std::nullopt);
  EXPECT_EQ(Utf8ToCp932("bad \xff utf-8"), std::nullopt);
  // Written only as full-width look-alikes, which read back as other characters: a file
  // sent as "£.TXT" would be listed as "￡.TXT".
  for (const char* lookAlike : {"£.TXT", "〜", "¬", "−", "‖", "¢"})
    EXPECT_EQ(Utf8ToCp932(lookAlike), std::nullopt) << lookAlike;
  // A dialog's text goes as the platform sends it: the wave dash as the full-width tilde.
  EXPECT_EQ(Utf8ToCp932("〜", LookAlikes::kAccepted), std::optional<std::string>("\x81\x60"));
}

TEST(Cp932, RoundTrip) {
  const std::string text = "\\データ\\ｶﾀｶﾅ\\表計算ソフト～.TXT";
  const std::optional<std::string> bytes = Utf8ToCp932(text);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(Cp932ToUtf8(*bytes), text);
}

}  // namespace
}  // namespace q417
