// Dialog templates are laid out in dialog units, which scale with the dialog's font: a
// horizontal unit is a quarter of the font's average character width, a vertical unit an
// eighth of its height. This maps them to pixels the way the classic dialog manager does, so
// every dialog keeps the proportions its template was drawn with.
#pragma once

#include <QFont>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

class QWidget;

namespace q417 {

// The font every dialog template names: a 9-point proportional Gothic.
QFont TemplateFont();
// The Gothic of the same size with letters of one width (a double-byte character takes two):
// for text laid out in columns, such as a directory listing.
QFont TemplateFixedFont();

class DialogUnits {
 public:
  explicit DialogUnits(const QFont& font);

  // Average width of the Latin letters, rounded to whole pixels; and the font's height.
  int BaseX() const { return m_baseX; }
  int BaseY() const { return m_baseY; }

  int X(int units) const;
  int Y(int units) const;
  QPoint Point(int x, int y) const { return {X(x), Y(y)}; }
  QSize Size(int width, int height) const { return {X(width), Y(height)}; }
  QRect Rect(int x, int y, int width, int height) const { return {Point(x, y), Size(width, height)}; }

 private:
  int m_baseX = 0;
  int m_baseY = 0;
};

// Gives a dialog its template's window: the caption, a title bar with the system menu and a
// close box, the template font and the template's size. Returns the units its controls are
// laid out in.
DialogUnits ApplyTemplateWindow(QWidget& dialog, const QString& caption, int widthUnits, int heightUnits);

}  // namespace q417
