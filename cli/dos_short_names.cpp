#include "cli/dos_short_names.h"

#include <cstring>

#include "common/cp932.h"
#include "common/device_names.h"

namespace vantrel {
namespace {

constexpr size_t kBaseBytes = 8;
constexpr size_t kExtensionBytes = 3;
constexpr int kMaxNumber = 999999;
// Single-byte characters a name may hold besides letters, digits and half-width kana.
constexpr char kNamePunctuation[] = "!#$%&'()-@^_`{}~";

bool IsNameByte(unsigned char b) {
  if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9')) return true;
  if (b >= 0xA1 && b <= 0xDF) return true;
  return b != 0 && std::strchr(kNamePunctuation, b) != nullptr;
}

bool IsTrailByte(unsigned char b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }

// Bytes of the character at `at`: 2 for a whole double-byte one, else 1.
size_t CharLength(const std::string& text, size_t at) {
  const auto b = static_cast<unsigned char>(text[at]);
  if (q417::IsCp932LeadByte(b) && at + 1 < text.size() && IsTrailByte(static_cast<unsigned char>(text[at + 1])))
    return 2;
  return 1;
}

bool ValidPart(const std::string& part, size_t maxBytes) {
  if (part.empty() || part.size() > maxBytes) return false;
  for (size_t at = 0; at < part.size();) {
    const size_t n = CharLength(part, at);
    if (n == 1 && !IsNameByte(static_cast<unsigned char>(part[at]))) return false;
    at += n;
  }
  return true;
}

// part's characters DOS allows, upper-cased, others as '_', spaces and dots left out, cut to
// at most maxBytes without splitting a character.
std::string Squeezed(const std::string& part, size_t maxBytes) {
  std::string out;
  for (size_t at = 0; at < part.size();) {
    const size_t n = CharLength(part, at);
    std::string piece = part.substr(at, n);
    at += n;
    if (n == 1) {
      const auto b = static_cast<unsigned char>(piece[0]);
      if (b == ' ' || b == '.') continue;
      if (!IsNameByte(b)) piece = "_";
    }
    if (out.size() + piece.size() > maxBytes) break;
    out += piece;
  }
  return q417::FoldedName(out);
}

}  // namespace

bool IsDosName(const std::string& cp932) {
  // A dot is never a second byte, so the first one splits base and extension.
  const size_t dot = cp932.find('.');
  if (dot == std::string::npos) return ValidPart(cp932, kBaseBytes);
  return ValidPart(cp932.substr(0, dot), kBaseBytes) && ValidPart(cp932.substr(dot + 1), kExtensionBytes);
}

std::optional<std::string> ShortName(const std::string& cp932, int n) {
  if (n < 1 || n > kMaxNumber) return std::nullopt;
  // The extension is what follows the last dot, unless that dot starts the name (".profile").
  size_t dot = cp932.rfind('.');
  if (dot == 0 || dot == std::string::npos) dot = cp932.size();
  const std::string tail = "~" + std::to_string(n);
  std::string base = Squeezed(cp932.substr(0, dot), kBaseBytes - tail.size());
  if (base.empty()) base = "_";
  const std::string extension = dot < cp932.size() ? Squeezed(cp932.substr(dot + 1), kExtensionBytes) : std::string();
  return base + tail + (extension.empty() ? "" : "." + extension);
}

std::optional<std::string> FreeShortName(const std::string& cp932, const std::function<bool(const std::string&)>& taken) {
  for (int n = 1; n <= kMaxNumber; ++n) {
    const auto candidate = ShortName(cp932, n);
    if (candidate && !taken(*candidate)) return candidate;
  }
  return std::nullopt;
}

}  // namespace vantrel
