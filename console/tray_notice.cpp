/*
 * Puts an icon in the notification area for the lifetime of one object and answers clicks on it. A
 * static pointer records the latest instance for Active.
 */
#include "console/tray_notice.h"

#include "console/info_box.h"
#include "console/morvane_icon.h"

namespace morvane {

namespace {

constexpr char kTip[] = "Dir";
constexpr char kClickText[] = "Click! Click!";

TrayNotice*& TheActive() {
  static TrayNotice* active = nullptr;
  return active;
}

}  // namespace

TrayNotice::TrayNotice(QWidget* owner) : m_owner(owner) {
  // Registered before the tray check, so Active finds the notice even when there is no icon.
  TheActive() = this;
  if (!QSystemTrayIcon::isSystemTrayAvailable()) return;
  m_icon = std::make_unique<QSystemTrayIcon>(MorvaneIcon());
  m_icon->setToolTip(QString::fromLatin1(kTip));
  connect(m_icon.get(), &QSystemTrayIcon::activated, this, &TrayNotice::OnActivated);
  m_icon->show();
}

TrayNotice::~TrayNotice() {
  if (m_icon) m_icon->hide();
  // Cleared only if it still points here; a notice created later stays registered.
  if (TheActive() == this) TheActive() = nullptr;
}

TrayNotice* TrayNotice::Active() { return TheActive(); }

void TrayNotice::OnActivated(QSystemTrayIcon::ActivationReason reason) {
  // Only the left button's click; the other mouse messages of the icon do nothing.
  if (reason != QSystemTrayIcon::Trigger) return;
  ShowInfoBox(m_owner, QString::fromLatin1(kClickText));
}

}  // namespace morvane
