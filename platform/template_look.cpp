#include "platform/template_look.h"

#include <QGroupBox>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionGroupBox>
#include <algorithm>

#include "platform/text_room.h"

namespace q417 {
namespace {

// The style draws a titled box's frame below the title; this one moves the frame up to the
// title's middle and keeps the line out of the title itself.
class TitleOnTheFrameStyle : public QProxyStyle {
 public:
  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
    const auto* box = qobject_cast<const QGroupBox*>(widget);
    if (element != PE_FrameGroupBox || !box || box->title().isEmpty() || box->isCheckable()) {
      QProxyStyle::drawPrimitive(element, option, painter, widget);
      return;
    }
    // Where the style would start the frame, and where the title's middle is.
    const int below =
        std::max(pixelMetric(PM_ExclusiveIndicatorHeight), option->fontMetrics.height()) + kStyleTopMargin;
    const int middle = option->fontMetrics.height() / 2;
    QStyleOptionGroupBox raised;
    raised.QStyleOption::operator=(*option);
    raised.rect = option->rect.adjusted(0, middle - below, 0, 0);
    QStyleOptionGroupBox label;
    label.initFrom(box);
    label.text = box->title();
    label.subControls = SC_GroupBoxLabel;
    const QRect title = subControlRect(CC_GroupBox, &label, SC_GroupBoxLabel, widget).adjusted(-2, 0, 2, 0);
    painter->save();
    painter->setClipRegion(QRegion(option->rect).subtracted(QRegion(title)));
    QProxyStyle::drawPrimitive(element, &raised, painter, widget);
    painter->restore();
  }

 private:
  static constexpr int kStyleTopMargin = 3;  // what the style leaves between title and frame
};

QStyle* GroupBoxStyle() {
  // One for the process, made on first use (after the application's style); never deleted,
  // as widgets do not own the style they are given.
  static QStyle* style = new TitleOnTheFrameStyle;
  return style;
}

}  // namespace

void ApplyTemplateLook(QWidget& dialog) {
  for (QGroupBox* box : dialog.findChildren<QGroupBox*>()) box->setStyle(GroupBoxStyle());
  FitTexts(dialog);
}

}  // namespace q417
