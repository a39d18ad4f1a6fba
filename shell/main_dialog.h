// The main dialog: "Commander", "Settings" and "Exit". It owns the command set for the whole
// run, loads the link settings and its own place from the profile when it is made, and on
// exit offers to close a link that is still open, then stores them again.
#pragma once

#include <QDialog>
#include <QIcon>
#include <memory>

#include "shell/window_placement.h"

class QMenu;

namespace morvane {

class CTovCmdSet;

class CMorvaneDlg : public QDialog {
  Q_OBJECT

 public:
  // The command of the About item: only its upper bits count, as with every window command.
  static constexpr int kAboutCommand = 0x0010;

  explicit CMorvaneDlg(QWidget* parent = nullptr);
  ~CMorvaneDlg() override;

  // The stored placement; false when there is none or it has fewer than ten readable fields.
  bool ReadWindowPlacement(WindowPlacement* out) const;
  void WriteWindowPlacement(const WindowPlacement& placement);
  // A stored port or baud code of 0, or none, leaves the current one.
  void LoadLinkSettings();
  void SaveLinkSettings();

  // The About command opens the About box; Linux dialogs have no window menu to extend, so
  // its item lives in the dialog's context menu.
  void OnSysCommand(int command);
  void OnSettings();
  void OnCommander();
  // A file dropped from the desktop: the link is probed, then the file is uploaded.
  void OnDropFiles(const QString& firstPath);

  // Every way out (Exit, Escape, the close box) ends here: the link probe, the profile.
  void done(int result) override;
  // The link probe, then Disconn. when the device answers; with `ask`, only on Yes to the
  // question. Without it, as the program ends unasked, on a thread of its own.
  void EndLink(bool ask);
  // The placement and the link settings, into the profile.
  void SaveProfile();

 protected:
  void showEvent(QShowEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void CreateControls();
  void FillContextMenu(QMenu& menu);
  void RestorePlacement();
  void OnDestroy();

  QIcon m_icon;
  std::unique_ptr<CTovCmdSet> m_commands;
};

}  // namespace morvane
