/*
 * Swallows user input to the windows that were visible when the block was built. An
 * application-wide filter checks the event type first, then whether its receiver belongs to a
 * listed window. Windows opened later are not listed and keep their input.
 */
#include "commands/input_block.h"

#include <QApplication>
#include <QEvent>
#include <QWindow>

namespace q417 {
namespace {

bool IsUserInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::ContextMenu:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
      return true;
    default:
      return false;
  }
}

}  // namespace

InputBlock::InputBlock(QWidget* dialog) {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window != dialog && window->isVisible()) m_blocked << window;
  }
  qApp->installEventFilter(this);
}

InputBlock::~InputBlock() { qApp->removeEventFilter(this); }

bool InputBlock::Blocked(QObject* watched) const {
  QWidget* window = nullptr;
  if (auto* widget = qobject_cast<QWidget*>(watched)) {
    window = widget->window();
  } else if (auto* handle = qobject_cast<QWindow*>(watched)) {
    for (const QPointer<QWidget>& blocked : m_blocked) {
      if (blocked && blocked->windowHandle() == handle) return true;
    }
    return false;
  }
  // A deleted window leaves a null QPointer in the list, which a null window would match, hence
  // the test before the lookup.
  return window && m_blocked.contains(window);
}

bool InputBlock::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  // A close from the window manager (the close box) is refused; one the program asks for
  // is not spontaneous and passes.
  if ((IsUserInput(type) || (type == QEvent::Close && event->spontaneous())) && Blocked(watched)) {
    // Returning true only stops delivery; the ignored flag tells the sender of a close that it was
    // refused.
    event->ignore();
    return true;
  }
  return false;
}

}  // namespace q417
