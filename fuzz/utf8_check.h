// Whether bytes are well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF),
// written out here so the targets do not judge a decoder by itself.
#pragma once

#include <cstddef>
#include <string_view>

namespace q417::fuzzing {

inline bool IsUtf8(std::string_view s, bool allowControls = true) {
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    size_t n;
    char32_t c;
    if (b < 0x80) n = 1, c = b;
    else if ((b & 0xE0) == 0xC0) n = 2, c = b & 0x1F;
    else if ((b & 0xF0) == 0xE0) n = 3, c = b & 0x0F;
    else if ((b & 0xF8) == 0xF0) n = 4, c = b & 0x07;
    else return false;
    if (i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k) {
      const auto t = static_cast<unsigned char>(s[i + k]);
      if ((t & 0xC0) != 0x80) return false;
      c = c << 6 | (t & 0x3F);
    }
    static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kLeast[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    if (!allowControls && (c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F))) return false;
    i += n;
  }
  return true;
}

}  // namespace q417::fuzzing
