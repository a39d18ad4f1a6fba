// A window's placement as the profile keeps it: ten numbers separated by colons.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>

namespace morvane {

struct WindowPlacement {
  // flags: the window goes back to maximised when restored from minimised.
  static constexpr int32_t kRestoreToMaximized = 2;
  // Show commands.
  static constexpr int32_t kShowNormal = 1;
  static constexpr int32_t kShowMinimized = 2;
  static constexpr int32_t kShowMaximized = 3;

  int32_t flags = 0;
  int32_t showCommand = kShowNormal;
  int32_t minX = -1;  // the minimised and maximised positions have no meaning here
  int32_t minY = -1;
  int32_t maxX = -1;
  int32_t maxY = -1;
  int32_t left = 0;  // the normal frame rectangle; right and bottom lie just outside it
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};

// The ten fields in decimal, "flags:show:minX:minY:maxX:maxY:left:top:right:bottom".
QString FormatWindowPlacement(const WindowPlacement& placement);

// Reads the ten fields; each may be decimal, 0x-hexadecimal or 0-octal with an optional sign.
// Nothing when fewer than ten fields can be read; what follows the tenth is not looked at.
std::optional<WindowPlacement> ParseWindowPlacement(const QString& text);

}  // namespace morvane
