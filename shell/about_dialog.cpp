/*
 * Builds the whole box in the constructor: fixed rectangles in dialog units become pixels through
 * the units that ApplyTemplateWindow returns. The labels and the button are children of the
 * dialog, which deletes them with itself.
 */
#include "shell/about_dialog.h"

#include <QLabel>
#include <QPushButton>

#include "console/morvane_icon.h"
#include "platform/template_rect.h"

namespace morvane {

namespace {

constexpr char kCaption[] = "About Morvane";
constexpr char kVersionText[] = "Morvane Version 1.01";

constexpr UnitRect kWindow = {0, 0, 217, 55};
constexpr UnitRect kIconRect = {11, 17, 20, 20};
constexpr UnitRect kVersionRect = {40, 23, 119, 8};
constexpr UnitRect kOkRect = {178, 7, 32, 14};

}  // namespace

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
  // Goes first, since every rectangle below needs these units.
  const q417::DialogUnits units =
      q417::ApplyTemplateWindow(*this, QString::fromLatin1(kCaption), kWindow.width, kWindow.height);

  auto* icon = new QLabel(this);
  const QRect iconRect = Pixels(units, kIconRect);
  icon->setGeometry(iconRect);
  // Asked for at the label's size in pixels, as the label does not scale it.
  icon->setPixmap(MorvaneIcon().pixmap(iconRect.size()));

  auto* version = new QLabel(QString::fromLatin1(kVersionText), this);
  version->setGeometry(Pixels(units, kVersionRect));
  version->setTextFormat(Qt::PlainText);

  auto* ok = new QPushButton(QString::fromLatin1(kOkText), this);
  ok->setGeometry(Pixels(units, kOkRect));
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace morvane
