// Watches the progress dialog while an export runs in the dialog's modal loop: what its
// lines, bar and clip show, read by object name (the dialog lives in the library).
#pragma once

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "commands/progress_dialog.h"

namespace q417::test {

struct DialogView {
  bool found = false;
  bool minimised = false;
  bool enabled = false;
  bool cancelEnabled = false;
  QString upper;
  bool upperShown = false;
  QString lower;
  bool barShown = false;
  int barValue = -1;
  int clip = -1;
  int startFrame = -1;
  int frame = -1;
  bool playing = false;
};

// The progress dialog of the running export, or nullptr.
inline QWidget* RunningDialog() {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window->inherits("q417::ProgressDialog") && window->isVisible()) return window;
  }
  return nullptr;
}

inline DialogView ViewOf(QWidget* dialog) {
  DialogView view;
  if (!dialog) return view;
  auto* upper = dialog->findChild<QLabel*>(ProgressDialog::kUpperTextName);
  auto* lower = dialog->findChild<QLabel*>(ProgressDialog::kLowerTextName);
  auto* bar = dialog->findChild<QProgressBar*>(ProgressDialog::kBarName);
  auto* clip = dialog->findChild<QWidget*>(ProgressDialog::kClipName);
  auto* cancel = dialog->findChild<QPushButton*>(ProgressDialog::kCancelName);
  if (!upper || !lower || !bar || !clip || !cancel) return view;
  view.found = true;
  view.minimised = dialog->windowState() & Qt::WindowMinimized;
  view.enabled = dialog->property(ProgressDialog::kInputEnabledProperty).toBool();
  view.cancelEnabled = cancel->isEnabled();
  view.upper = upper->text();
  view.upperShown = !upper->isHidden();
  view.lower = lower->text();
  view.barShown = !bar->isHidden();
  view.barValue = bar->value();
  view.clip = clip->property("clip").toInt();
  view.startFrame = clip->property("startFrame").toInt();
  view.frame = clip->property("frame").toInt();
  view.playing = clip->property("playing").toBool();
  return view;
}

// Samples the running dialog every few milliseconds: the first view seen and the last.
class DialogProbe {
 public:
  DialogProbe() {
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
      const DialogView view = ViewOf(RunningDialog());
      if (!view.found) return;
      if (!first.found) first = view;
      last = view;
    });
    m_timer.start(5);
  }

  DialogView first;
  DialogView last;

 private:
  QTimer m_timer;
};

}  // namespace q417::test
