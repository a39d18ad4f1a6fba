/*
 * Checks DOS names and patterns and matches one against the other, stepping through the CP932
 * bytes a character at a time so that the second byte of a double-byte character is not taken for
 * a letter. The name and pattern checks share NameError, which splits at the first dot and hands
 * both parts to PartError. DosPatternMatches upper-cases both texts, splits them the same way and
 * compares part with part in MatchPart. It does not check the pattern; that is left to
 * IsDosPattern.
 */
#include "common/dos_name_rules.h"

#include <cerrno>
#include <cstring>

#include "common/cp932.h"

namespace q417 {
namespace {

// Single-byte characters a name may hold besides letters, digits and half-width kana.
constexpr char kNamePunctuation[] = "!#$%&'()-@^_`{}~";

bool IsWildcard(uint8_t b) { return b == '*' || b == '?'; }

// 0 for a part of a name or pattern that DOS takes, else EINVAL or ENAMETOOLONG.
int PartError(std::string_view part, size_t maxBytes, bool wildcards) {
  // The whole part is read before its length is judged, so a refused character outranks excess
  // length. A second dot ends up in the extension and fails here: "A.B.C" has the extension "B.C".
  for (size_t at = 0; at < part.size();) {
    const size_t n = DosCharLength(part, at);
    if (n == 0) return EINVAL;
    const auto b = static_cast<uint8_t>(part[at]);
    if (n == 1 && !IsDosNameByte(b) && !(wildcards && IsWildcard(b))) return EINVAL;
    at += n;
  }
  return part.size() > maxBytes ? ENAMETOOLONG : 0;
}

int NameError(std::string_view name, bool pattern) {
  // A dot is never the second byte of a character, so the first one splits base and extension.
  const size_t dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  const std::string_view extension = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  // ".", ".." and ".TXT" fail on the empty base; "A." fails as a name but passes as a pattern.
  if (base.empty() || (dot != std::string_view::npos && extension.empty() && !pattern)) return EINVAL;
  const int baseError = PartError(base, kDosBaseBytes, pattern);
  const int extensionError = PartError(extension, kDosExtensionBytes, pattern);
  if (baseError == EINVAL || extensionError == EINVAL) return EINVAL;
  return baseError != 0 ? baseError : extensionError;
}

// Bytes to the next character; a broken lead byte counts as one so no loop can stall on it.
size_t Step(std::string_view text, size_t at) {
  const size_t n = DosCharLength(text, at);
  return n == 0 ? 1 : n;
}

bool MatchPart(std::string_view pattern, std::string_view name) {
  size_t n = 0;
  for (size_t p = 0; p < pattern.size();) {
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

size_t DosCharLength(std::string_view text, size_t at) {
  // The caller keeps `at` below text.size(); just the second byte is bounds-checked here.
  const auto b = static_cast<uint8_t>(text[at]);
  if (!IsCp932LeadByte(b)) return 1;
  if (at + 1 >= text.size() || !IsCp932TrailByte(static_cast<uint8_t>(text[at + 1]))) return 0;
  return 2;
}

bool IsDosNameByte(uint8_t b) {
  if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9')) return true;
  if (b >= 0xA1 && b <= 0xDF) return true;
  // strchr also finds the terminating zero, so a zero byte must be ruled out first.
  return b != 0 && std::strchr(kNamePunctuation, b) != nullptr;
}

bool IsDosName(std::string_view name) { return NameError(name, false) == 0; }

bool IsDosPattern(std::string_view pattern) { return NameError(pattern, true) == 0; }

bool HasDosWildcards(std::string_view name) { return name.find_first_of("*?") != std::string_view::npos; }

std::string DosUpper(std::string_view name) {
  std::string upper(name);
  for (size_t at = 0; at < upper.size();) {
    const size_t n = DosCharLength(upper, at);
    if (n == 1 && upper[at] >= 'a' && upper[at] <= 'z') upper[at] = static_cast<char>(upper[at] - 'a' + 'A');
    at += Step(upper, at);
  }
  return upper;
}

bool DosPatternMatches(std::string_view pattern, std::string_view name) {
  const std::string p = DosUpper(pattern);
  const std::string n = DosUpper(name);
  // Without this case "*" would have an empty extension part and miss "A.TXT".
  if (p == "*") return true;
  const size_t pDot = p.find('.'), nDot = n.find('.');
  const std::string_view pView(p), nView(n);
  const std::string_view pExt = pDot == std::string_view::npos ? std::string_view() : pView.substr(pDot + 1);
  const std::string_view nExt = nDot == std::string_view::npos ? std::string_view() : nView.substr(nDot + 1);
  return MatchPart(pView.substr(0, pDot), nView.substr(0, nDot)) && MatchPart(pExt, nExt);
}

int DosNameError(const std::string& cp932) { return NameError(cp932, false); }

}  // namespace q417
