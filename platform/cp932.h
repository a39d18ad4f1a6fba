// Text in code page 932 (Shift-JIS as the device and its files use it) and Unicode, through
// iconv. Device names are CP932 bytes; everything shown to the user is Unicode.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace q417 {

// CP932 bytes to UTF-8. A byte that starts no valid character becomes U+FFFD, and decoding
// goes on behind it, so a damaged name still shows.
std::string Cp932ToUtf8(std::string_view cp932);

// UTF-8 to CP932 bytes; nullopt when the text holds a character CP932 cannot express or is
// not valid UTF-8 (such a name cannot be sent).
std::optional<std::string> Utf8ToCp932(std::string_view utf8);

}  // namespace q417
