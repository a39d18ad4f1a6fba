#include "shell/drop_list_box.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>

namespace morvane {

namespace {

CTovDropListBox::DragRunner& TheDragRunner() {
  static CTovDropListBox::DragRunner runner;
  return runner;
}

// The effect the target chose, within what the source allows.
Qt::DropAction Fit(Qt::DropAction wanted, Qt::DropActions possible) {
  if (wanted == Qt::IgnoreAction || (possible & wanted)) return wanted;
  if (possible & Qt::CopyAction) return Qt::CopyAction;
  if (possible & Qt::MoveAction) return Qt::MoveAction;
  return Qt::IgnoreAction;
}

}  // namespace

bool CTovListDropTarget::Register(CTovDropListBox* list) {
  if (!list || m_list) return false;
  m_list = list;
  list->setAcceptDrops(true);
  list->viewport()->setAcceptDrops(true);
  // The drag events arrive at the viewport; taking them there keeps the item view's own
  // drop handling out of the way.
  list->viewport()->installEventFilter(this);
  return true;
}

Qt::DropAction CTovListDropTarget::OnDragEnter(const QMimeData* data, Qt::KeyboardModifiers keyState, QPoint point) {
  return OnDragOver(data, keyState, point);
}

Qt::DropAction CTovListDropTarget::OnDragOver(const QMimeData* data, Qt::KeyboardModifiers keyState, QPoint) {
  if (!data || !data->hasText()) return Qt::IgnoreAction;
  return (keyState & Qt::ControlModifier) ? Qt::CopyAction : Qt::MoveAction;
}

bool CTovListDropTarget::OnDrop(const QMimeData* data, Qt::DropAction, QPoint) {
  if (!m_list || !data || !data->hasText()) return false;
  QString text = data->text();
  // Plain text ends at its first zero, as the clipboard's text format does.
  const qsizetype end = text.indexOf(QChar(u'\0'));
  if (end >= 0) text.truncate(end);
  m_list->AddString(text);
  return true;
}

bool CTovListDropTarget::eventFilter(QObject* watched, QEvent* event) {
  if (!m_list || watched != m_list->viewport()) return QObject::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      auto* drag = static_cast<QDragMoveEvent*>(event);
      const QPoint point = drag->position().toPoint();
      const Qt::DropAction wanted = event->type() == QEvent::DragEnter
                                        ? OnDragEnter(drag->mimeData(), drag->modifiers(), point)
                                        : OnDragOver(drag->mimeData(), drag->modifiers(), point);
      const Qt::DropAction effect = Fit(wanted, drag->possibleActions());
      if (effect == Qt::IgnoreAction) {
        drag->ignore();
      } else {
        drag->setDropAction(effect);
        drag->accept();
      }
      return true;
    }
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      const QPoint point = drop->position().toPoint();
      const Qt::DropAction effect =
          Fit(OnDragOver(drop->mimeData(), drop->modifiers(), point), drop->possibleActions());
      if (effect != Qt::IgnoreAction && OnDrop(drop->mimeData(), effect, point)) {
        drop->setDropAction(effect);
        drop->accept();
      } else {
        drop->ignore();
      }
      return true;
    }
    default:
      return QObject::eventFilter(watched, event);
  }
}

CTovDropListBox::CTovDropListBox(QWidget* parent) : QListWidget(parent) {
  setSelectionMode(QAbstractItemView::SingleSelection);
  // The drags are our own (plain text, copy or move) and the order is kept by AddString.
  setDragDropMode(QAbstractItemView::NoDragDrop);
  setSortingEnabled(false);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  m_dragDelay.setSingleShot(true);
  connect(&m_dragDelay, &QTimer::timeout, this, &CTovDropListBox::StartDrag);
}

void CTovDropListBox::SetDragRunner(DragRunner runner) { TheDragRunner() = std::move(runner); }

int CTovDropListBox::AddString(const QString& text) {
  // After the last line that does not sort behind the new one.
  int low = 0;
  int high = count();
  while (low < high) {
    const int middle = (low + high) / 2;
    if (QString::compare(item(middle)->text(), text, Qt::CaseInsensitive) <= 0) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  insertItem(low, text);
  return low;
}

void CTovDropListBox::DeleteString(int row) { delete takeItem(row); }

QString CTovDropListBox::GetText(int row) const {
  const QListWidgetItem* line = item(row);
  return line ? line->text() : QString();
}

void CTovDropListBox::mousePressEvent(QMouseEvent* event) {
  QListWidget::mousePressEvent(event);
  if (event->button() == Qt::LeftButton) OnLButtonDown(event->modifiers(), event->position().toPoint());
}

void CTovDropListBox::OnLButtonDown(Qt::KeyboardModifiers flags, QPoint point) {
  CancelPendingDrag();
  const QList<QListWidgetItem*> selected = selectedItems();
  if (selected.isEmpty() || selected.constFirst()->text().isEmpty()) return;
  m_pressedLine = QPersistentModelIndex(indexFromItem(selected.constFirst()));
  m_pressPoint = point;
  m_pressFlags = flags;
  m_dragPending = true;
  m_dragDelay.start(QApplication::startDragTime());
}

void CTovDropListBox::mouseMoveEvent(QMouseEvent* event) {
  if (!m_dragPending) {
    QListWidget::mouseMoveEvent(event);
    return;
  }
  // While a drag may begin the selection stays on the pressed line.
  if ((event->buttons() & Qt::LeftButton) &&
      (event->position().toPoint() - m_pressPoint).manhattanLength() >= QApplication::startDragDistance()) {
    StartDrag();
  }
}

void CTovDropListBox::mouseReleaseEvent(QMouseEvent* event) {
  CancelPendingDrag();
  QListWidget::mouseReleaseEvent(event);
}

void CTovDropListBox::CancelPendingDrag() {
  m_dragPending = false;
  m_dragDelay.stop();
}

void CTovDropListBox::StartDrag() {
  if (!m_dragPending) return;
  CancelPendingDrag();
  if (!m_pressedLine.isValid()) return;
  const QString text = m_pressedLine.data().toString();
  if (text.isEmpty()) return;

  auto* drag = new QDrag(this);
  auto* data = new QMimeData;
  data->setText(text);
  drag->setMimeData(data);
  m_dragSource = drag;
  const Qt::DropActions allowed = Qt::CopyAction | Qt::MoveAction;
  Qt::DropAction result = Qt::IgnoreAction;
  if (TheDragRunner()) {
    result = TheDragRunner()(*drag, allowed);
    drag->deleteLater();
  } else {
    // exec deletes the drag itself once it is over.
    result = drag->exec(allowed, Qt::MoveAction);
  }
  // A drop onto this list has added a line meanwhile; the persistent index still names the
  // dragged one.
  if (result == Qt::MoveAction && m_pressedLine.isValid()) DeleteString(m_pressedLine.row());
  m_pressedLine = QPersistentModelIndex();

  // The drag took the button's release; hand the view one so it leaves its pressed state.
  const QPointF local(m_pressPoint);
  QCoreApplication::postEvent(
      viewport(), new QMouseEvent(QEvent::MouseButtonRelease, local, viewport()->mapToGlobal(local), Qt::LeftButton,
                                  Qt::NoButton, m_pressFlags));
}

}  // namespace morvane
