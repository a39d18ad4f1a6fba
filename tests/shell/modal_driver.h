// Runs a step on the next modal dialog of a type as soon as it is open, while the code under
// test sits in its exec().
#pragma once

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <functional>

template <class Dialog>
class ModalDriver {
 public:
  explicit ModalDriver(std::function<void(Dialog&)> step) : m_step(std::move(step)) {
    m_timer.setInterval(5);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
      auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
      if (!dialog || !dialog->isVisible()) return;
      m_timer.stop();
      m_ran = true;
      QPointer<Dialog> guard(dialog);
      m_step(*dialog);
      // A step that failed half-way must not leave the test stuck in the dialog.
      if (guard && guard->isVisible()) guard->reject();
    });
    m_timer.start();
  }

  bool Ran() const { return m_ran; }

 private:
  std::function<void(Dialog&)> m_step;
  QTimer m_timer;
  bool m_ran = false;
};
