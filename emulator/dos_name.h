// DOS 8.3 names as CP932 byte strings. A lead byte and the byte after it are one character:
// that second byte may be 0x5C or an ASCII letter and is then neither a backslash nor a
// letter. Letters are upper-cased when a name is stored, as DOS does, so comparing stored
// names is comparing bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/cp932.h"

namespace vsim {

constexpr size_t kNameBaseSize = 8;
constexpr size_t kNameExtensionSize = 3;

inline bool IsLeadByte(uint8_t b) { return q417::IsCp932LeadByte(b); }
inline bool IsTrailByte(uint8_t b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }

// Bytes of the character at `at`: 1, 2, or 0 when a lead byte has no valid second byte.
size_t CharLength(std::string_view text, size_t at);

// A plain 8.3 name: base of 1-8 bytes, optionally a dot and 1-3 more, only characters DOS
// allows in names; not "." or "..", no wildcards.
bool IsValidName(std::string_view name);
// As a name, but '*' and '?' may stand in either part and the extension may be empty after
// the dot ("*.").
bool IsValidPattern(std::string_view pattern);
// '*' and '?' are below every second byte, so a plain search finds only real wildcards.
bool HasWildcards(std::string_view name);

// ASCII letters upper-cased; double-byte characters left as they are.
std::string UpperName(std::string_view name);

// DOS matching of a stored name against a valid pattern: '?' is one character or none at
// the end of its part, '*' the rest of its part; without a dot the extension must be empty,
// except that "*" alone matches everything.
bool MatchesPattern(std::string_view pattern, std::string_view name);

}  // namespace vsim
