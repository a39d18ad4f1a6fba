// A control's rectangle in a dialog template, in dialog units.
#pragma once

#include <QRect>

#include "platform/dialog_template.h"

struct UnitRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

inline QRect Pixels(const q417::DialogUnits& units, const UnitRect& r) {
  return units.Rect(r.x, r.y, r.width, r.height);
}
