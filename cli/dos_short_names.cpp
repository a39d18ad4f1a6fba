#include "cli/dos_short_names.h"

#include "common/device_names.h"
#include "common/dos_name_rules.h"

namespace vantrel {
namespace {

constexpr size_t kBaseBytes = q417::kDosBaseBytes;
constexpr size_t kExtensionBytes = q417::kDosExtensionBytes;
constexpr int kMaxNumber = 999999;

// Bytes of the character at `at`: 2 for a whole double-byte one, else 1.
size_t CharLength(const std::string& text, size_t at) { return q417::DosCharLength(text, at) == 2 ? 2 : 1; }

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
      if (!q417::IsDosNameByte(b)) piece = "_";
    }
    if (out.size() + piece.size() > maxBytes) break;
    out += piece;
  }
  return q417::FoldedName(out);
}

}  // namespace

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

std::optional<std::string> FreeShortName(const std::string& cp932,
                                         const std::function<bool(const std::string&)>& taken) {
  for (int n = 1; n <= kMaxNumber; ++n) {
    auto candidate = ShortName(cp932, n);
    if (candidate && !taken(*candidate)) return candidate;
  }
  return std::nullopt;
}

}  // namespace vantrel
