// One line of the directory listing from a 22-byte entry record (Q417_DIR_ENTRY_SIZE):
// "dir " or "file", the name padded to 14, the two-digit year right-aligned in four, month,
// day, and the time as h:mm.ss, e.g. "file README.TXT       99/ 3/ 5 14:07.22".
#pragma once

#include <QString>

namespace morvane {

// Reads the DOS time (offset 0), date (2), attributes (8) and the zero-terminated CP932 name
// (9, at most 13 bytes). The line is laid out on the name's CP932 bytes, as the device's own
// listings are, and then decoded for display: control characters show as their pictures
// (ESC as U+241B), bytes that start no CP932 character as U+FFFD.
QString FormatDirLine(const char* entry);

}  // namespace morvane
