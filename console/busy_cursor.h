// The busy cursor over the owner window while a call runs whose progress window is hidden
// or minimised (ViewMode 0 and above): the dialog looks ready then, yet takes no input until
// the call has ended.
#pragma once

#include <QPointer>
#include <QWidget>
#include <cstdint>

namespace morvane {

class BusyCursor {
 public:
  // Only on the user-interface thread: elsewhere (the program's end) no window is touched.
  BusyCursor(QWidget* owner, int32_t viewMode);
  ~BusyCursor();
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;

 private:
  QPointer<QWidget> m_owner;
  bool m_hadCursor = false;  // the owner's own cursor, put back afterwards
  QCursor m_previous;
};

}  // namespace morvane
