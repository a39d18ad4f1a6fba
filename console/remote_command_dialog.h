// The "Remote command" dialog: a button per command of the set, a popup on each button to
// choose that command's ViewMode, and files dropped on it start an upload. It remembers the
// last device name and PC path of the name dialog while it exists.
#pragma once

#include <QDialog>
#include <QMargins>
#include <QPointer>
#include <QRect>
#include <QString>
#include <cstdint>

#include "console/command_slots.h"

class QMenu;
class QPushButton;

namespace morvane {

class CTovCmdSet;

class CTovCommand : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kFirstButtonId = 1100;  // button 1100 + n runs slot n
  static constexpr int kButtonCount = 30;
  static constexpr int kCancelId = 2;
  static constexpr int kOkId = 1;
  static constexpr int kViewModeItemBase = 1200;  // item 1200 + ViewMode
  static constexpr int kFirstViewMode = -2;
  static constexpr int kLastViewMode = 9;

  explicit CTovCommand(QWidget* parent = nullptr);

  void SetPcPath(const QString& path) { m_pcPath = path; }
  void RunCommand(int slot);

  void OnCommandButton(int id);
  // The ViewMode popup for the button under screenPoint; nothing off the buttons.
  void OnContextMenu(QPoint screenPoint);
  void OnViewModeMenu(int id);
  // The first dropped file's path starts an upload.
  void OnDropFiles(const QString& firstPath);
  // The id in firstId..lastId whose control contains screenPoint (hidden ones too), else 0.
  int HitTestControls(int firstId, int lastId, QPoint screenPoint);

  // The control with a template id (1100..1129, 1, 2), null for an unknown id.
  QPushButton* Control(int id) const;
  // The popup while it is open, for whoever drives the dialog from outside.
  QMenu* ViewModeMenu() const { return m_menu; }

  CTovCmdSet* m_commands = nullptr;  // the main dialog's, not owned
  QString m_pcPath;
  QString m_deviceName;
  QRect m_ownerRect;  // the main dialog's frame, to centre on
  // What the window manager's frame adds around the main dialog, taken with m_ownerRect:
  // this dialog has no frame yet when it centres itself.
  QMargins m_ownerFrame;
  int32_t m_menuSlot = 0;
  // The main dialog, whose title shows the link status; set by the creator.
  QPointer<QWidget> m_mainWindow;

 protected:
  void showEvent(QShowEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void CreateControls();
  void OnInitDialog();

  QPushButton* m_buttons[kButtonCount] = {};
  QPushButton* m_cancelButton = nullptr;
  QPushButton* m_okButton = nullptr;
  QMenu* m_menu = nullptr;  // only while the popup runs
  bool m_initialised = false;
};

}  // namespace morvane
