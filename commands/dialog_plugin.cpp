// The plugin's table: the progress dialog behind the plain C calls the library makes.
#include "commands/dialog_plugin.h"

#include <QApplication>
#include <QThread>
#include <algorithm>
#include <cstring>
#include <new>

#include "commands/progress_dialog.h"

namespace q417 {
namespace {

// The cast is valid only for a pointer that Create returned, since void* carries no type to check.
ProgressDialog& Dialog(void* dialog) { return *static_cast<ProgressDialog*>(dialog); }

int GuiReady() {
  // The cast gives null both without an application and with a plain QCoreApplication, which
  // cannot carry widgets; the test below then stops before it reads the thread.
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  return app && QThread::currentThread() == app->thread();
}

void* Create(void* owner, const Q417DialogEvents* events) {
  try {
    return new ProgressDialog(static_cast<QWidget*>(owner), events);
  } catch (...) {
    return nullptr;
  }
}

void Present(void* dialog, const uint8_t* packet, int size, int32_t viewMode) {
  CommandRequest request;
  // The clamp keeps the copy inside the packet array: a size of -1 copies nothing and leaves the
  // default header. Port and baud code do not cross the seam and stay 0.
  std::memcpy(request.packet, packet, std::clamp(size, 0, static_cast<int>(sizeof request.packet)));
  try {
    Dialog(dialog).Present(request, viewMode);
  } catch (...) {
    // Nothing shown is better than an exception in the library.
  }
}

// Entries are matched to the struct's fields by position alone. Swapping two with the same
// signature, such as EndDialog and PostEnd, would still compile.
constexpr Q417DialogPlugin kTable = {
    GuiReady,
    Create,
    [](void* d) { delete &Dialog(d); },
    [](void* d, int id, int periodMs) { Dialog(d).StartTimer(id, periodMs); },
    [](void* d, int id) { Dialog(d).StopTimer(id); },
    [](void* d) { Dialog(d).EndDialog(); },
    [](void* d) { Dialog(d).PostEnd(); },
    [](void* d, int minimised) { Dialog(d).ShowDialog(minimised != 0); },
    [](void* d) -> int { return Dialog(d).DialogEnabled(); },
    [](void* d) { Dialog(d).EnableDialog(); },
    [](void* d) { Dialog(d).EnableCancel(); },
    Present,
    [](void* d) { Dialog(d).ShowCancelText(); },
    [](void* d, int steps) { Dialog(d).PostProgress(steps); },
    [](void* d) -> int { return Dialog(d).Ended(); },
    [](void* d) { Dialog(d).OpenModal(); },
    [](void* d) { Dialog(d).ExecModal(); },
    [](void* d) { Dialog(d).StopTimers(); },
    [](void* d) { Dialog(d).PostCancel(); },
};

}  // namespace
}  // namespace q417

extern "C" __attribute__((visibility("default"))) const Q417DialogPlugin* q417_dialog_plugin(int version) {
  // The table has static storage, so the caller gets a pointer it must not free.
  return version == Q417_DIALOG_PLUGIN_VERSION ? &q417::kTable : nullptr;
}
