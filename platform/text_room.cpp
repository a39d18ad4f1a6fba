/*
 * Measures a control's text against the width its style leaves and, where it is too wide, shrinks
 * the control's font. TextRoomOf measures with the font currently set, so FitTexts calls it again
 * after each step: first down in point size, then down in stretch, until the text fits or both
 * limits are reached.
 */
#include "platform/text_room.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QWidget>

namespace q417 {
namespace {

constexpr double kSmallestPointSize = 6.5;
constexpr double kPointStep = 0.5;
// Percent of the normal width: from 100 down to 70 is at most six steps.
constexpr int kNarrowestStretch = 70;
constexpr int kStretchStep = 5;
constexpr int kGroupTitleMargin = 8;  // the frame's corner on either side of the title
constexpr int kButtonTextMargin = 2;  // on either side: a text that touches the frame reads as cut

QString Shown(QString text) {
  // "&A" shows as an underlined A; "&&" as one ampersand.
  text.replace(QLatin1String("&&"), QChar(0x1));
  // Pairs are parked as character 1 beforehand, so "R&&D &x" becomes "R&D x".
  text.remove(QLatin1Char('&'));
  text.replace(QChar(0x1), QLatin1Char('&'));
  return text;
}

int Advance(const QWidget& control, const QString& text) { return control.fontMetrics().horizontalAdvance(text); }

QStyleOptionButton ButtonOption(const QAbstractButton& button) {
  QStyleOptionButton option;
  option.initFrom(&button);
  option.text = button.text();
  option.icon = button.icon();
  option.iconSize = button.iconSize();
  return option;
}

}  // namespace

std::optional<TextRoom> TextRoomOf(const QWidget& control) {
  const QStyle* style = control.style();
  if (const auto* button = qobject_cast<const QAbstractButton*>(&control)) {
    const QString text = Shown(button->text());
    if (text.isEmpty()) return std::nullopt;
    const QStyleOptionButton option = ButtonOption(*button);
    if (qobject_cast<const QPushButton*>(button)) {
      const QRect contents = style->subElementRect(QStyle::SE_PushButtonContents, &option, button);
      // A contents width of 60 leaves 56 for the text.
      return TextRoom{text, Advance(control, text), contents.width() - 2 * kButtonTextMargin};
    }
    if (qobject_cast<const QRadioButton*>(button)) {
      const QRect contents = style->subElementRect(QStyle::SE_RadioButtonContents, &option, button);
      return TextRoom{text, Advance(control, text), contents.width()};
    }
    if (qobject_cast<const QCheckBox*>(button)) {
      const QRect contents = style->subElementRect(QStyle::SE_CheckBoxContents, &option, button);
      return TextRoom{text, Advance(control, text), contents.width()};
    }
    return std::nullopt;
  }
  if (const auto* label = qobject_cast<const QLabel*>(&control)) {
    // The plain width of the string says nothing about wrapped lines or markup.
    if (label->wordWrap() || label->text().isEmpty() || label->textFormat() == Qt::RichText) return std::nullopt;
    const QString text = label->text();
    // QLabel's indent is negative until set; that counts as none here.
    const int indent = label->indent() > 0 ? label->indent() : 0;
    return TextRoom{text, Advance(control, text), label->contentsRect().width() - 2 * label->margin() - indent};
  }
  if (const auto* group = qobject_cast<const QGroupBox*>(&control)) {
    const QString text = Shown(group->title());
    if (text.isEmpty()) return std::nullopt;
    return TextRoom{text, Advance(control, text), group->width() - 2 * kGroupTitleMargin};
  }
  return std::nullopt;
}

void FitTexts(QWidget& dialog) {
  for (QWidget* control : dialog.findChildren<QWidget*>()) {
    std::optional<TextRoom> room = TextRoomOf(*control);
    if (!room || room->needed <= room->room) continue;
    QFont font = control->font();
    // From 9 points the sizes tried are 8.5 down to 6.5. A font set in pixels reports -1 points,
    // so it skips this loop and goes straight to stretching.
    while (room && room->needed > room->room && font.pointSizeF() - kPointStep >= kSmallestPointSize) {
      font.setPointSizeF(font.pointSizeF() - kPointStep);
      control->setFont(font);
      // Measured anew, since the style's rectangle may depend on the font just as the text's width
      // does.
      room = TextRoomOf(*control);
    }
    // AnyStretch is 0 in Qt; taken as it is, it would end the loop below before its first step.
    const auto stretchOf = [&font] { return font.stretch() == QFont::AnyStretch ? 100 : font.stretch(); };
    while (room && room->needed > room->room && stretchOf() - kStretchStep >= kNarrowestStretch) {
      font.setStretch(stretchOf() - kStretchStep);
      control->setFont(font);
      room = TextRoomOf(*control);
    }
  }
}

}  // namespace q417
