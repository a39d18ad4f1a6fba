// What the format options dialog is asked and what it answers, as plain values.
#pragma once

#include <QString>
#include <cstdint>

namespace morvane {

// The remembered choices: level 1-based (0 when none was checked), flash size and geometry
// row as positions (-1 for the size's default row).
struct FormatChoices {
  int32_t level = 0;
  int32_t flashKind = 0;
  int32_t choice = -1;
};

struct FormatQuestion {
  QString caption;          // window title, the command's label
  int32_t commandKind = 0;  // the standard format's kind cuts the window to the level
  FormatChoices choices;    // shown when it opens
};

struct FormatAnswer {
  bool accepted = false;  // OK; the choices count only then
  FormatChoices choices;
};

}  // namespace morvane
