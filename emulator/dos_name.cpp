/*
 * Checks, upper-cases and wildcard-matches 8.3 names held as CP932 bytes. The loops advance by
 * whole characters, with CharLength telling one byte from two, so a second byte is not mistaken
 * for a letter. Valid splits at the first dot and hands both halves to ValidPart; matching
 * upper-cases both sides, splits them the same way and compares base with base and extension with
 * extension.
 */
#include "emulator/dos_name.h"

#include <cstring>

namespace vsim {
namespace {

// Single-byte characters a name may hold besides letters, digits and half-width kana.
constexpr char kNamePunctuation[] = "!#$%&'()-@^_`{}~";

bool IsNameByte(uint8_t b) {
  if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9')) return true;
  if (b >= 0xA1 && b <= 0xDF) return true;
  // strchr also finds the terminating zero, so b == 0 has to be ruled out first.
  return b != 0 && std::strchr(kNamePunctuation, b) != nullptr;
}

bool IsWildcard(uint8_t b) { return b == '*' || b == '?'; }

// Checks one part (base or extension) of a name or pattern.
bool ValidPart(std::string_view part, size_t maxBytes, bool wildcards) {
  if (part.size() > maxBytes) return false;
  for (size_t at = 0; at < part.size();) {
    const size_t n = CharLength(part, at);
    if (n == 0) return false;
    const auto b = static_cast<uint8_t>(part[at]);
    // A double-byte character passes whole; the allowed set applies to single bytes.
    if (n == 1 && !IsNameByte(b) && !(wildcards && IsWildcard(b))) return false;
    at += n;
  }
  return true;
}

// Where the dot between base and extension is, or npos. A dot is never a second byte.
size_t DotAt(std::string_view name) { return name.find('.'); }

// A second dot stays in the extension and is refused there: "A.B.C" gives base "A" and extension
// "B.C".
bool Valid(std::string_view name, bool pattern) {
  const size_t dot = DotAt(name);
  const std::string_view base = name.substr(0, dot);
  const std::string_view extension = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  if (base.empty()) return false;
  // "ABC." fails as a name but passes as a pattern, where it asks for an empty extension.
  if (dot != std::string_view::npos && extension.empty() && !pattern) return false;
  return ValidPart(base, kNameBaseSize, pattern) && ValidPart(extension, kNameExtensionSize, pattern);
}

// Bytes to the next character; a broken lead byte counts as one so no loop can stall on it.
size_t Step(std::string_view text, size_t at) {
  const size_t n = CharLength(text, at);
  return n == 0 ? 1 : n;
}

bool MatchPart(std::string_view pattern, std::string_view name) {
  size_t n = 0;
  for (size_t p = 0; p < pattern.size();) {
    // Whatever follows the star in this part is ignored: "A*B" matches "AC".
    if (pattern[p] == '*') return true;
    if (pattern[p] == '?') {
      ++p;
      if (n < name.size()) n += Step(name, n);
      continue;
    }
    const size_t length = Step(pattern, p);
    if (n >= name.size() || Step(name, n) != length || pattern.substr(p, length) != name.substr(n, length)) {
      return false;
    }
    p += length;
    n += length;
  }
  return n >= name.size();
}

}  // namespace

size_t CharLength(std::string_view text, size_t at) {
  const auto b = static_cast<uint8_t>(text[at]);
  if (!IsLeadByte(b)) return 1;
  if (at + 1 >= text.size() || !IsTrailByte(static_cast<uint8_t>(text[at + 1]))) return 0;
  return 2;
}

bool IsValidName(std::string_view name) { return Valid(name, false); }

bool IsValidPattern(std::string_view pattern) { return Valid(pattern, true); }

bool HasWildcards(std::string_view name) { return name.find_first_of("*?") != std::string_view::npos; }

std::string UpperName(std::string_view name) {
  std::string upper(name);
  for (size_t at = 0; at < upper.size();) {
    const size_t n = CharLength(upper, at);
    // Second bytes in CP932 can lie between 'a' and 'z'; changing one would make a different
    // character.
    if (n == 1 && upper[at] >= 'a' && upper[at] <= 'z') upper[at] = static_cast<char>(upper[at] - 'a' + 'A');
    at += Step(upper, at);
  }
  return upper;
}

bool MatchesPattern(std::string_view pattern, std::string_view name) {
  const std::string p = UpperName(pattern);
  const std::string n = UpperName(name);
  // Without this case a lone star would leave the pattern's extension empty and miss "A.TXT".
  if (p == "*") return true;
  const size_t pDot = DotAt(p), nDot = DotAt(n);
  const std::string_view pView(p), nView(n);
  const std::string_view pExt = pDot == std::string_view::npos ? std::string_view() : pView.substr(pDot + 1);
  const std::string_view nExt = nDot == std::string_view::npos ? std::string_view() : nView.substr(nDot + 1);
  return MatchPart(pView.substr(0, pDot), nView.substr(0, nDot)) && MatchPart(pExt, nExt);
}

}  // namespace vsim
