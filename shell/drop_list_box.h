// The list of the directory dialog, kept sorted: any line can be dragged out as plain text
// (copied, or moved away from the list), and plain text dropped onto it becomes a new line.
#pragma once

#include <QListWidget>
#include <QObject>
#include <QPersistentModelIndex>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>

class QDrag;
class QMimeData;

namespace morvane {

class CTovDropListBox;

// Takes text dropped onto the list it is registered for.
class CTovListDropTarget : public QObject {
  Q_OBJECT

 public:
  // Starts taking drops for list (its viewport gets the drag events); false for none.
  bool Register(CTovDropListBox* list);

  // What a drop would do: nothing without text, a copy with Ctrl held, else a move.
  Qt::DropAction OnDragEnter(const QMimeData* data, Qt::KeyboardModifiers keyState, QPoint point);
  Qt::DropAction OnDragOver(const QMimeData* data, Qt::KeyboardModifiers keyState, QPoint point);
  // Adds the dropped text as a line at its sorted place; false (list unchanged) when there
  // is no readable text.
  bool OnDrop(const QMimeData* data, Qt::DropAction dropEffect, QPoint point);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<CTovDropListBox> m_list;
};

class CTovDropListBox : public QListWidget {
  Q_OBJECT

 public:
  // Runs a drag that offers the actions allowed and returns the action the drop target
  // took. The default is QDrag::exec.
  using DragRunner = std::function<Qt::DropAction(QDrag& drag, Qt::DropActions allowed)>;

  explicit CTovDropListBox(QWidget* parent = nullptr);

  // Inserts text at its sorted place (case-insensitive, as the dialog manager sorts) and
  // returns its row.
  int AddString(const QString& text);
  void DeleteString(int row);
  QString GetText(int row) const;
  int GetCount() const { return count(); }

  // Dragging the selected line out; starts once the mouse has left the drag distance or the
  // button has stayed down for the drag time.
  void OnLButtonDown(Qt::KeyboardModifiers flags, QPoint point);

  // Tests: run every drag with runner instead of the platform's (an empty one restores).
  static void SetDragRunner(DragRunner runner);

  CTovListDropTarget m_dropTarget;
  QPointer<QDrag> m_dragSource;  // the drag that runs, if any

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void StartDrag();
  void CancelPendingDrag();

  QPersistentModelIndex m_pressedLine;  // the line a drag would carry
  QPoint m_pressPoint;
  Qt::KeyboardModifiers m_pressFlags = Qt::NoModifier;
  QTimer m_dragDelay;
  bool m_dragPending = false;
};

}  // namespace morvane
