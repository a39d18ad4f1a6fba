// While a progress dialog runs its modal loop, the windows that were open before it take no
// input, as the owner of a modal dialog is disabled: clicks, keys, the wheel, menus, drops and
// the window manager's close requests are dropped. Qt's own modality blocks them too, but it
// also marks the dialog modal for the window manager and hands it the focus whenever a
// blocked window gets it: the dialog became the active window, although it is shown without
// activation.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

namespace q417 {

class InputBlock : public QObject {
 public:
  // Blocks every visible top-level window but `dialog`, until destroyed.
  explicit InputBlock(QWidget* dialog);
  ~InputBlock() override;
  InputBlock(const InputBlock&) = delete;
  InputBlock& operator=(const InputBlock&) = delete;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool Blocked(QObject* watched) const;

  QList<QPointer<QWidget>> m_blocked;
};

}  // namespace q417
