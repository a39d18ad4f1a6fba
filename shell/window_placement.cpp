/*
 * Turns a window placement into text and back. The array of member pointers must keep the argument
 * order of FormatWindowPlacement, or a saved text would be read into the wrong fields.
 */
#include "shell/window_placement.h"

#include <QByteArray>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace morvane {

namespace {

constexpr int kFieldCount = 10;
constexpr char kSeparator = ':';

// The fields in the order the text holds them.
constexpr int32_t WindowPlacement::*kFields[kFieldCount] = {
    &WindowPlacement::flags, &WindowPlacement::showCommand, &WindowPlacement::minX, &WindowPlacement::minY,
    &WindowPlacement::maxX,  &WindowPlacement::maxY,        &WindowPlacement::left, &WindowPlacement::top,
    &WindowPlacement::right, &WindowPlacement::bottom};

}  // namespace

QString FormatWindowPlacement(const WindowPlacement& p) {
  return QString::asprintf("%i:%i:%i:%i:%i:%i:%i:%i:%i:%i", p.flags, p.showCommand, p.minX, p.minY, p.maxX, p.maxY,
                           p.left, p.top, p.right, p.bottom);
}

std::optional<WindowPlacement> ParseWindowPlacement(const QString& text) {
  const QByteArray bytes = text.toLatin1();
  const char* cursor = bytes.constData();
  WindowPlacement placement;
  for (int i = 0; i < kFieldCount; ++i) {
    if (i > 0) {
      // A text that ends early has its terminating zero here, so it is refused too.
      if (*cursor != kSeparator) return std::nullopt;
      ++cursor;
    }
    // Base 0 takes the prefixes 0x and 0 the way the stored text may use them.
    char* end = nullptr;
    // strtol sets errno only on failure, so an old ERANGE left in it would refuse a good number.
    errno = 0;
    const long value = std::strtol(cursor, &end, 0);
    // Where long has 64 bits, 3000000000 parses but does not fit the field, so the range is
    // checked as well.
    if (end == cursor || errno == ERANGE || value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    placement.*kFields[i] = static_cast<int32_t>(value);
    cursor = end;
  }
  return placement;
}

}  // namespace morvane
