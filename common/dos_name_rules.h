// DOS 8.3 names and patterns on their CP932 bytes, for the emulator that stores them and the
// PC side that checks or matches a name before sending it. A base of 1 to 8 bytes, optionally
// a dot and 1 to 3 more, of letters, digits, half-width kana, double-byte characters and the
// punctuation DOS allows. A lead byte and the byte after it are one character: that second
// byte may be 0x5C or an ASCII letter and is then neither a backslash nor a letter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace q417 {

constexpr size_t kDosBaseBytes = 8;
constexpr size_t kDosExtensionBytes = 3;

// Bytes of the character at `at`: 1, 2, or 0 when a lead byte has no valid second byte.
size_t DosCharLength(std::string_view text, size_t at);

// A single-byte character DOS allows in a name (letters, digits, half-width kana, punctuation).
bool IsDosNameByte(uint8_t b);

// A plain 8.3 name: not "." or "..", no wildcards.
bool IsDosName(std::string_view name);
// As a name, but '*' and '?' may stand in either part and the extension may be empty after
// the dot ("*.").
bool IsDosPattern(std::string_view pattern);
// '*' and '?' are below every second byte, so a plain search finds only real wildcards.
bool HasDosWildcards(std::string_view name);

// ASCII letters upper-cased; double-byte characters left as they are.
std::string DosUpper(std::string_view name);

// DOS matching of a name against a valid pattern, ignoring case: '?' is one character or none
// at the end of its part, '*' the rest of its part; without a dot the extension must be
// empty, except that "*" alone matches everything.
bool DosPatternMatches(std::string_view pattern, std::string_view name);

// 0 when the device takes the name; ENAMETOOLONG for a base or extension too long; EINVAL
// for a second dot, an empty part, a broken double-byte character or one DOS refuses.
int DosNameError(const std::string& cp932);

}  // namespace q417
