#include "shell/settings_dialog.h"

#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QShowEvent>

#include "platform/first_tab_stop.h"
#include "platform/template_look.h"
#include "platform/template_rect.h"

namespace morvane {

namespace {

constexpr char kCaption[] = "Settings";
constexpr char kBaudGroupText[] = "Baud rate";
constexpr char kPortGroupText[] = "Port No.";

// Entry n stands for baud code kFirstBaudCode + n and port kFirstPort + n.
constexpr const char* kBaudTexts[] = {"38400bps", "19200bps", " 9600bps", " 4800bps"};
constexpr const char* kPortTexts[] = {"1", "2", "3", "4"};

constexpr UnitRect kWindow = {0, 0, 137, 83};
constexpr UnitRect kOkRect = {93, 9, 37, 29};
constexpr UnitRect kCancelRect = {93, 41, 37, 22};
constexpr UnitRect kBaudGroupRect = {7, 46, 75, 30};
constexpr UnitRect kBaudListRect = {17, 56, 55, 60};  // height: with the list dropped down
constexpr UnitRect kPortGroupRect = {8, 9, 73, 30};
constexpr UnitRect kPortListRect = {18, 19, 55, 60};

QComboBox* MakeList(QWidget* parent, const q417::DialogUnits& units, const UnitRect& rect, const char* const* texts,
                    int count) {
  auto* list = new QComboBox(parent);
  for (int i = 0; i < count; ++i) list->addItem(QString::fromLatin1(texts[i]));
  // The closed list keeps the height its font needs; the template's height is the dropped one.
  const QRect pixels = Pixels(units, rect);
  list->setGeometry(pixels.x(), pixels.y(), pixels.width(), list->sizeHint().height());
  return list;
}

void Select(QComboBox* list, int32_t index) { list->setCurrentIndex(index >= 0 && index < list->count() ? index : -1); }

}  // namespace

CTovSettings::CTovSettings(QWidget* parent) : QDialog(parent) {
  const q417::DialogUnits units =
      q417::ApplyTemplateWindow(*this, QString::fromLatin1(kCaption), kWindow.width, kWindow.height);

  auto* ok = new QPushButton(QString::fromLatin1(kOkText), this);
  ok->setGeometry(Pixels(units, kOkRect));
  ok->setDefault(true);
  auto* cancel = new QPushButton(QString::fromLatin1(kCancelText), this);
  cancel->setGeometry(Pixels(units, kCancelRect));

  // The group boxes first, so the lists lie above them.
  (new QGroupBox(QString::fromLatin1(kBaudGroupText), this))->setGeometry(Pixels(units, kBaudGroupRect));
  m_baudList = MakeList(this, units, kBaudListRect, kBaudTexts, std::size(kBaudTexts));
  (new QGroupBox(QString::fromLatin1(kPortGroupText), this))->setGeometry(Pixels(units, kPortGroupRect));
  m_portList = MakeList(this, units, kPortListRect, kPortTexts, std::size(kPortTexts));

  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(m_baudList, &QComboBox::activated, this, &CTovSettings::OnBaudChosen);
  connect(m_portList, &QComboBox::activated, this, &CTovSettings::OnPortChosen);
}

void CTovSettings::showEvent(QShowEvent* event) {
  // The caller sets the positions after construction; they reach the lists when it opens.
  if (!event->spontaneous()) {
    Select(m_baudList, m_baudIndex);
    Select(m_portList, m_portIndex);
    q417::ApplyTemplateLook(*this);
    q417::FocusFirstTabStop(*this);
  }
  QDialog::showEvent(event);
}

void CTovSettings::OnBaudChosen(int index) { m_baudIndex = index; }

void CTovSettings::OnPortChosen(int index) { m_portIndex = index; }

}  // namespace morvane
