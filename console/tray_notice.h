// The notification-area icon shown while a directory listing runs: a left click on it says
// "Click! Click!". Without a system tray the listing goes on without an icon.
#pragma once

#include <QObject>
#include <QSystemTrayIcon>
#include <memory>

class QWidget;

namespace morvane {

class TrayNotice : public QObject {
  Q_OBJECT

 public:
  // owner: the window the click's box belongs to (may be null).
  explicit TrayNotice(QWidget* owner);
  ~TrayNotice() override;
  TrayNotice(const TrayNotice&) = delete;
  TrayNotice& operator=(const TrayNotice&) = delete;

  // The notice alive now, or null: the icon lasts exactly as long as this object.
  static TrayNotice* Active();
  // True when an icon is in the tray.
  bool HasIcon() const { return m_icon != nullptr; }

  void OnActivated(QSystemTrayIcon::ActivationReason reason);

 private:
  QWidget* m_owner = nullptr;
  std::unique_ptr<QSystemTrayIcon> m_icon;
};

}  // namespace morvane
