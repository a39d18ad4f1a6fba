#include "cli/name_escaping.h"

#include <cstdint>

namespace vantrel {
namespace {

// Bytes of the valid UTF-8 character at `at` that is no control character, or 0.
size_t PrintableLength(const std::string& text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  const uint8_t lead = byte(at);
  if (lead >= 0x20 && lead < 0x7F) return 1;
  size_t length = 0;
  uint32_t code = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(at + i) & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not UTF-8; C1 controls are
  // as dangerous as C0 ones on a terminal that honours them.
  static constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kSmallest[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return 0;
  if (code >= 0x80 && code <= 0x9F) return 0;
  return length;
}

char ShortEscape(uint8_t b) {
  switch (b) {
    case '\a':
      return 'a';
    case '\b':
      return 'b';
    case '\t':
      return 't';
    case '\n':
      return 'n';
    case '\v':
      return 'v';
    case '\f':
      return 'f';
    case '\r':
      return 'r';
    default:
      return 0;
  }
}

}  // namespace

std::string EscapedText(const std::string& utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t at = 0; at < utf8.size();) {
    if (const size_t n = PrintableLength(utf8, at)) {
      out.append(utf8, at, n);
      at += n;
      continue;
    }
    // Byte by byte: the two bytes of a C1 character, or a broken sequence, each get one.
    const uint8_t b = static_cast<uint8_t>(utf8[at++]);
    out += '\\';
    if (const char c = ShortEscape(b)) {
      out += c;
    } else {
      out += static_cast<char>('0' + (b >> 6));
      out += static_cast<char>('0' + ((b >> 3) & 7));
      out += static_cast<char>('0' + (b & 7));
    }
  }
  return out;
}

bool NeedsEscaping(const std::string& utf8) {
  for (size_t at = 0; at < utf8.size();) {
    const size_t n = PrintableLength(utf8, at);
    if (n == 0) return true;
    at += n;
  }
  return false;
}

std::string JsonString(const std::string& utf8) {
  static constexpr char kHex[] = "0123456789abcdef";
  const auto unicodeEscape = [](uint8_t code) { return std::string("\\u00") + kHex[code >> 4] + kHex[code & 15]; };
  std::string out = "\"";
  for (size_t at = 0; at < utf8.size();) {
    const uint8_t b = static_cast<uint8_t>(utf8[at]);
    if (const size_t n = PrintableLength(utf8, at)) {
      if (b == '"' || b == '\\') out += '\\';
      out.append(utf8, at, n);
      at += n;
    } else if (b < 0x80) {
      out += unicodeEscape(b);
      ++at;
    } else if (b == 0xC2 && at + 1 < utf8.size() && (static_cast<uint8_t>(utf8[at + 1]) & 0xE0) == 0x80) {
      out += unicodeEscape(static_cast<uint8_t>(utf8[at + 1]));  // a C1 control
      at += 2;
    } else {
      out += "\\ufffd";
      ++at;
    }
  }
  return out + "\"";
}

}  // namespace vantrel
