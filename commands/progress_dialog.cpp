#include "commands/progress_dialog.h"

#include <QCloseEvent>
#include <QPushButton>

#include "commands/controller.h"

namespace q417 {
namespace {

constexpr char kCaption[] = "Communicate with Vantrel";
constexpr char kCancelText[] = "CANCEL";

}  // namespace

ProgressDialog::ProgressDialog(QWidget* owner) : QDialog(owner) {
  setWindowTitle(QString::fromLatin1(kCaption));
  setAttribute(Qt::WA_ShowWithoutActivating);
  m_cancel = new QPushButton(QString::fromLatin1(kCancelText), this);
  m_cancel->setDefault(true);
  m_cancel->setEnabled(false);
  connect(m_cancel, &QPushButton::clicked, this, &ProgressDialog::Cancel);
  connect(&m_watchdogTimer, &QTimer::timeout, this, [this] { m_controller->OnTimer(TIMER_WATCHDOG); });
  connect(&m_limitTimer, &QTimer::timeout, this, [this] { m_controller->OnTimer(TIMER_LIMIT); });
  // Created disabled: the controller enables it when the user may cancel.
  setEnabled(false);
}

void ProgressDialog::Run(QWidget* owner, CommandState& state, LinkControl& link, const CommandRequest& request) {
  ProgressDialog dialog(owner);
  Controller controller(state, link, dialog);
  dialog.m_controller = &controller;
  controller.Start(request);
  if (!dialog.m_ended) {
    dialog.m_running = true;
    dialog.exec();
    dialog.m_running = false;
  }
  dialog.m_watchdogTimer.stop();
  dialog.m_limitTimer.stop();
  controller.Finish();
}

void ProgressDialog::StartTimer(int id, int periodMs) { TimerFor(id).start(periodMs); }

void ProgressDialog::StopTimer(int id) { TimerFor(id).stop(); }

void ProgressDialog::EndDialog() {
  m_ended = true;
  if (m_running) done(QDialog::Accepted);
}

void ProgressDialog::PostEnd() {
  // Queued: the reader thread never waits for the dialog.
  QMetaObject::invokeMethod(
      this,
      [this] {
        m_watchdogTimer.stop();
        m_limitTimer.stop();
        EndDialog();
      },
      Qt::QueuedConnection);
}

void ProgressDialog::ShowDialog(bool minimised) {
  if (minimised)
    setWindowState(windowState() | Qt::WindowMinimized);
}

void ProgressDialog::EnableCancel() { m_cancel->setEnabled(true); }

void ProgressDialog::Cancel() { m_controller->OnCancel(); }

void ProgressDialog::closeEvent(QCloseEvent* event) {
  // Closing is a cancel; the dialog goes when the command has actually ended.
  event->ignore();
  if (!m_ended) Cancel();
}

void ProgressDialog::reject() {
  if (!m_ended) Cancel();
}

}  // namespace q417
