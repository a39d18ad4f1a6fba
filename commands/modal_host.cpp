#include "commands/modal_host.h"

#include <QApplication>
#include <QThread>

#include "commands/headless_host.h"
#include "commands/link_driver.h"
#include "commands/progress_dialog.h"

namespace q417 {

const ModalRunner& DialogRunner() {
  static const ModalRunner runner = [](void* owner, CommandState& state, const CommandRequest& request) {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (app && QThread::currentThread() == app->thread()) {
      ProgressDialog::Run(static_cast<QWidget*>(owner), state, LinkDriver::Instance(), request);
    } else {
      RunHeadless(state, LinkDriver::Instance(), request);
    }
  };
  return runner;
}

}  // namespace q417
