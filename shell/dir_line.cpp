#include "shell/dir_line.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/cp932.h"
#include "q417tov32.h"

namespace morvane {

namespace {

constexpr int kTimeOffset = 0;
constexpr int kDateOffset = 2;
constexpr int kAttributeOffset = 8;
constexpr int kNameOffset = 9;
constexpr int kNameRoom = Q417_DIR_ENTRY_SIZE - kNameOffset;
constexpr unsigned kDirectoryBit = 0x10;
constexpr char16_t kControlPictures = 0x2400;
constexpr char16_t kDeletePicture = 0x2421;

unsigned Word(const char* at) {
  return static_cast<unsigned>(static_cast<uint8_t>(at[0])) | static_cast<unsigned>(static_cast<uint8_t>(at[1])) << 8;
}

// A device's name may hold control characters: a line feed would break the list's rows, an
// escape is no letter. Each shows as its control picture (U+2400 + c, DEL U+2421); C1, which
// CP932 never decodes to, as U+FFFD.
QString VisibleControls(QString text) {
  for (QChar& c : text) {
    const char16_t u = c.unicode();
    if (u < 0x20) c = QChar(static_cast<char16_t>(kControlPictures + u));
    else if (u == 0x7F) c = QChar(kDeletePicture);
    else if (u >= 0x80 && u <= 0x9F) c = QChar(QChar::ReplacementCharacter);
  }
  return text;
}

}  // namespace

QString FormatDirLine(const char* entry) {
  const unsigned time = Word(entry + kTimeOffset);
  const unsigned date = Word(entry + kDateOffset);
  const bool directory = (static_cast<uint8_t>(entry[kAttributeOffset]) & kDirectoryBit) != 0;
  // A damaged record may fill the name field to its end: stop there rather than read on.
  const std::string name(entry + kNameOffset, strnlen(entry + kNameOffset, kNameRoom));

  int year = static_cast<int>(date >> 9) + 80;
  if (year > 99) year -= 100;
  const int month = static_cast<int>((date >> 5) & 0x0F);
  const int day = static_cast<int>(date & 0x1F);
  const int hour = static_cast<int>(time >> 11);
  const int minute = static_cast<int>((time >> 5) & 0x3F);
  const int second = static_cast<int>(time & 0x1F) * 2;

  // The padding counts CP932 bytes, so a double-byte name takes the width of two letters.
  char line[64];
  std::snprintf(line, sizeof line, "%s %-14s %4d/%2d/%2d %2d:%02d.%02d", directory ? "dir " : "file", name.c_str(),
                year, month, day, hour, minute, second);
  return VisibleControls(QString::fromStdString(q417::Cp932ToUtf8(line)));
}

}  // namespace morvane
