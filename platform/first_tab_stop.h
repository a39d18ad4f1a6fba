// Where the keyboard focus starts in a dialog: on its first tab stop, as the classic dialog
// manager puts it. Qt would put it on the default button whenever the first tab stop is a
// push button, so that Enter right after a dialog opens would answer for the user.
#pragma once

class QWidget;

namespace q417 {

// The first control in the dialog's tab order that takes focus by Tab and is shown and
// enabled; null when there is none.
QWidget* FirstTabStop(QWidget& dialog);

// Gives the first tab stop the focus unless the dialog has already put it somewhere. Call it
// from the dialog's first showEvent, when its controls are shown or hidden as they will be.
void FocusFirstTabStop(QWidget& dialog);

}  // namespace q417
