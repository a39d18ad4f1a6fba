/*
 * Walks Qt's focus chain, a ring through the window's widgets, for a dialog's first usable control
 * and focuses it.
 */
#include "platform/first_tab_stop.h"

#include <QWidget>

namespace q417 {

QWidget* FirstTabStop(QWidget& dialog) {
  for (QWidget* w = dialog.nextInFocusChain(); w && w != &dialog; w = w->nextInFocusChain()) {
    if (w->window() != &dialog) continue;
    if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(&dialog) && w->isEnabledTo(&dialog)) return w;
  }
  return nullptr;
}

void FocusFirstTabStop(QWidget& dialog) {
  // A hidden focus widget does not count: the search still runs.
  if (QWidget* focused = dialog.focusWidget(); focused && focused != &dialog && focused->isVisibleTo(&dialog)) return;
  if (QWidget* first = FirstTabStop(dialog)) first->setFocus(Qt::TabFocusReason);
}

}  // namespace q417
