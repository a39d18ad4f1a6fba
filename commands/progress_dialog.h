// The progress dialog of a command in a Qt process: the modal window in which the
// controller runs, with its two timers and the cancel button.
#pragma once

#include <QDialog>
#include <QTimer>

#include "commands/command_request.h"
#include "commands/controller_host.h"
#include "link/command_state.h"

class QPushButton;

namespace q417 {

class Controller;

class ProgressDialog : public QDialog, public ControllerHost {
  Q_OBJECT

 public:
  // Runs one command modally, owned by owner; returns when the command has ended.
  static void Run(QWidget* owner, CommandState& state, LinkControl& link, const CommandRequest& request);

  void StartTimer(int id, int periodMs) override;
  void StopTimer(int id) override;
  void EndDialog() override;
  void PostEnd() override;
  void ShowDialog(bool minimised) override;
  bool DialogEnabled() override { return isEnabled(); }
  void EnableDialog() override { setEnabled(true); }
  void EnableCancel() override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  explicit ProgressDialog(QWidget* owner);
  QTimer& TimerFor(int id) { return id == TIMER_WATCHDOG ? m_watchdogTimer : m_limitTimer; }
  void Cancel();

  Controller* m_controller = nullptr;
  QPushButton* m_cancel = nullptr;
  QTimer m_watchdogTimer;
  QTimer m_limitTimer;
  bool m_ended = false;
  bool m_running = false;
};

}  // namespace q417
