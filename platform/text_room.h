// Whether a control's text fits the room its style leaves for it. The dialog-unit rectangles
// of the templates were drawn for the fonts and the thin frames of another system: where the
// style here draws wider, a text that does not fit is set in a smaller or narrower face of
// the control's font rather than clipped, and the rectangle stays.
#pragma once

#include <QString>
#include <optional>

class QWidget;

namespace q417 {

struct TextRoom {
  QString text;
  int needed = 0;  // the text's width in pixels
  int room = 0;    // the width the style gives it
};

// For push, radio and check buttons, single-line labels and group-box titles with a text;
// nothing for other controls.
std::optional<TextRoom> TextRoomOf(const QWidget& control);

// Sets each control of the dialog whose text does not fit in a face that fits.
void FitTexts(QWidget& dialog);

}  // namespace q417
