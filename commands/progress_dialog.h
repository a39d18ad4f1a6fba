// The progress dialog of a command in a Qt process: the modal window in which the
// controller runs, with its two timers, the cancel button, and what the user sees of the
// command (clip, progress bar, two text lines).
#pragma once

#include <QDialog>
#include <QEventLoop>
#include <QTimer>
#include <memory>

#include "commands/command_request.h"
#include "commands/controller_host.h"
#include "commands/dialog_plugin.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace q417 {

class AnimationClip;
class InputBlock;

class ProgressDialog : public QDialog, public ControllerHost {
  Q_OBJECT

 public:
  // Object names of the controls, for whoever finds the dialog without its type.
  static constexpr char kClipName[] = "animation";
  static constexpr char kBarName[] = "progressBar";
  static constexpr char kUpperTextName[] = "upperText";
  static constexpr char kLowerTextName[] = "lowerText";
  static constexpr char kCancelName[] = "cancel";
  // The dialog's own enabled state (a bool property): Qt's would grey every text.
  static constexpr char kInputEnabledProperty[] = "inputEnabled";

  // Created hidden and disabled, with the cancel button disabled and nothing presented; its
  // timers and cancels go to events (none without).
  explicit ProgressDialog(QWidget* owner = nullptr, const Q417DialogEvents* events = nullptr);
  ~ProgressDialog() override;

  void StartTimer(int id, int periodMs) override;
  void StopTimer(int id) override;
  void EndDialog() override;
  void PostEnd() override;
  void ShowDialog(bool minimised) override;
  bool DialogEnabled() override { return property(kInputEnabledProperty).toBool(); }
  void EnableDialog() override;
  void EnableCancel() override;
  void Present(const CommandRequest& request, int32_t viewMode) override;
  void ShowCancelText() override;
  void PostProgress(int steps) override;

  // The modal run, in this order: when not Ended(), OpenModal() and ExecModal(), which returns
  // hidden once the command has ended; then StopTimers().
  bool Ended() const { return m_ended; }
  void OpenModal();
  void ExecModal();
  void StopTimers();
  // Hands a cancel to the dialog's thread, as the cancel button would; never waits.
  void PostCancel();

  AnimationClip& Clip() { return *m_clip; }
  QProgressBar& Bar() { return *m_bar; }
  QLabel& UpperText() { return *m_upper; }
  QLabel& LowerText() { return *m_lower; }
  QPushButton& CancelButton() { return *m_cancel; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QTimer& TimerFor(int id) { return id == TIMER_WATCHDOG ? m_watchdogTimer : m_limitTimer; }
  void CreateControls();
  void Timer(int id);
  void Cancel();
  // The window is on the screen for the first time.
  void FirstSeen();
  // Ends the showing without activation; with `activate` (a click on it) it takes the focus.
  void TakeFocusFromNowOn(bool activate);

  const Q417DialogEvents* m_events = nullptr;
  AnimationClip* m_clip = nullptr;
  QProgressBar* m_bar = nullptr;
  QLabel* m_upper = nullptr;
  QLabel* m_lower = nullptr;
  QPushButton* m_cancel = nullptr;
  QTimer m_watchdogTimer;
  QTimer m_limitTimer;
  bool m_ended = false;
  bool m_minimised = false;             // shown minimised (ViewMode 0 and above)
  bool m_seen = false;                  // exposed at least once
  QEventLoop* m_loop = nullptr;         // the modal loop while it runs
  std::unique_ptr<InputBlock> m_block;  // the other windows' input, while it runs
  bool m_presented = false;             // ViewMode -1 or -2: the clip is closed when the dialog goes
  bool m_barTaken = false;              // ViewMode -1: transfers move the bar
};

}  // namespace q417
