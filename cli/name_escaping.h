// Names from the device (and the PC) on a terminal: control characters could move the
// cursor, clear the screen or retitle the window, and a newline would split one line in two.
#pragma once

#include <string>

namespace vantrel {

// utf8 with every control character (C0, DEL, C1) and every byte that is not part of valid
// UTF-8 written as a C escape: \a \b \t \n \v \f \r, otherwise \ooo per byte (ESC is \033,
// U+009B is \302\233), as `ls -b` shows names. A backslash stays as it is: it separates the
// parts of device paths, and no device name holds one of its own.
std::string EscapedText(const std::string& utf8);

// Whether EscapedText would change name: such a name is no name for a PC file.
bool NeedsEscaping(const std::string& utf8);

// utf8 as a JSON string, quotes included: '"', '\\' and control characters escaped (\n,
// \u001b); a byte that is not part of valid UTF-8 becomes U+FFFD, so the output stays JSON.
std::string JsonString(const std::string& utf8);

}  // namespace vantrel
