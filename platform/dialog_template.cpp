/*
 * Turns dialog units into pixels using a font's measured width and height, and sets up a template
 * dialog's window with the units its controls are placed by.
 */
#include "platform/dialog_template.h"

#include <QFontMetrics>
#include <QWidget>

namespace q417 {
namespace {

constexpr char kTemplateFamily[] = "IPAPGothic";
constexpr char kFixedFamily[] = "IPAGothic";
constexpr int kTemplatePointSize = 9;
constexpr char kAverageSample[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr int kSampleLetters = 52;
constexpr int kQuartersPerChar = 4;
constexpr int kEighthsPerLine = 8;

// units * base / divisor rounded half away from zero.
int Scale(int units, int base, int divisor) {
  // The product is widened so it cannot overflow int. Division truncates toward zero, so half the
  // divisor is added to the magnitude first: 7 units at base 6 over 4 give (42 + 2) / 4 = 11, and
  // -7 gives -11.
  const long long product = static_cast<long long>(units) * base;
  const long long half = divisor / 2;
  return static_cast<int>(product >= 0 ? (product + half) / divisor : -((-product + half) / divisor));
}

}  // namespace

QFont TemplateFont() {
  QFont font(QString::fromLatin1(kTemplateFamily), kTemplatePointSize);
  font.setStyleHint(QFont::SansSerif);
  return font;
}

QFont TemplateFixedFont() {
  QFont font(QString::fromLatin1(kFixedFamily), kTemplatePointSize);
  font.setStyleHint(QFont::Monospace);
  font.setFixedPitch(true);
  return font;
}

DialogUnits::DialogUnits(const QFont& font) {
  const QFontMetrics metrics(font);
  // The sample has 52 letters, so its width over 26 is twice the average: 338 pixels give 13, then
  // (13 + 1) / 2 = 7.
  const int sampleWidth = metrics.horizontalAdvance(QString::fromLatin1(kAverageSample));
  // The dialog manager halves the width of 26 letters and rounds: (w / 26 + 1) / 2.
  m_baseX = (sampleWidth / (kSampleLetters / 2) + 1) / 2;
  m_baseY = metrics.height();
}

int DialogUnits::X(int units) const { return Scale(units, m_baseX, kQuartersPerChar); }

int DialogUnits::Y(int units) const { return Scale(units, m_baseY, kEighthsPerLine); }

DialogUnits ApplyTemplateWindow(QWidget& dialog, const QString& caption, int widthUnits, int heightUnits) {
  dialog.setWindowTitle(caption);
  dialog.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                        Qt::WindowCloseButtonHint);
  // Set before the units are taken, because the window's size is computed from this font's
  // metrics.
  dialog.setFont(TemplateFont());
  const DialogUnits units(dialog.font());
  dialog.setFixedSize(units.Size(widthUnits, heightUnits));
  return units;
}

}  // namespace q417
