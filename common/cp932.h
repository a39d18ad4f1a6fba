// Text in code page 932 (Shift-JIS as the device and its files use it) and Unicode, through
// iconv. Device names are CP932 bytes; everything shown to the user is Unicode.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace q417 {

// A lead byte of a double-byte character: the byte after it is the character's second half
// and may be 0x5C (the backslash) or an ASCII letter.
inline bool IsCp932LeadByte(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
// A byte that may follow a lead byte as the second half of its character.
inline bool IsCp932TrailByte(unsigned char b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }

// CP932 bytes to UTF-8. A byte that starts no valid character becomes U+FFFD, and decoding
// goes on behind it, so a damaged name still shows.
std::string Cp932ToUtf8(std::string_view cp932);

// Whether a character CP932 writes only as a look-alike (U+00A3 as the full-width pound,
// U+301C as the full-width tilde), which reads back as another character, may be sent so.
enum class LookAlikes {
  kRefused,   // a name must list as it was given (the mount, the command line's files)
  kAccepted,  // what the user typed in a dialog is sent as the platform would send it
};

// UTF-8 to CP932 bytes; nullopt when the text holds a character CP932 cannot express (or,
// unless accepted, one it writes only as a look-alike) or is not valid UTF-8 (such a name
// cannot be sent).
std::optional<std::string> Utf8ToCp932(std::string_view utf8, LookAlikes lookAlikes = LookAlikes::kRefused);

}  // namespace q417
