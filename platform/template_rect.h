// A control's rectangle in a dialog template, in dialog units.
#pragma once

#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QRect>
#include <QString>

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

// The texts of the two buttons every template has.
constexpr char kOkText[] = "OK";
constexpr char kCancelText[] = "CANCEL";

// A read-only edit of a template: no frame, and drawn on the dialog's face as the user
// cannot type into it, not white like an edit that takes input.
inline void MakeReadOnly(QLineEdit& edit) {
  edit.setReadOnly(true);
  edit.setFrame(false);
  QPalette palette = edit.palette();
  palette.setColor(QPalette::Base, palette.color(QPalette::Window));
  edit.setPalette(palette);
}

// A push button of a template, found again by its template id (its object name). Enter on it
// presses it while it has the focus, as on the dialog manager; elsewhere Enter presses the
// dialog's default button.
inline QPushButton* MakeButton(QWidget* parent, const q417::DialogUnits& units, const UnitRect& rect, int id,
                               const char* text) {
  auto* button = new QPushButton(QString::fromLatin1(text), parent);
  button->setGeometry(Pixels(units, rect));
  button->setObjectName(QString::number(id));
  return button;
}
