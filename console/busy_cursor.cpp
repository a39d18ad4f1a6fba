/*
 * Puts the wait cursor on the owner window for the object's lifetime, then restores the earlier
 * state.
 */
#include "console/busy_cursor.h"

#include <QCoreApplication>
#include <QThread>

namespace morvane {

BusyCursor::BusyCursor(QWidget* owner, int32_t viewMode) {
  const QCoreApplication* app = QCoreApplication::instance();
  if (!owner || viewMode < 0 || !app || QThread::currentThread() != app->thread()) return;
  m_owner = owner;
  // cursor() also returns an inherited cursor, so this flag decides between setting and unsetting
  // later.
  m_hadCursor = owner->testAttribute(Qt::WA_SetCursor);
  m_previous = owner->cursor();
  owner->setCursor(Qt::WaitCursor);
}

BusyCursor::~BusyCursor() {
  if (!m_owner) return;
  if (m_hadCursor) {
    m_owner->setCursor(m_previous);
  } else {
    m_owner->unsetCursor();
  }
}

}  // namespace morvane
