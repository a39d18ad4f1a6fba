// A Qt process for the tests: with a QApplication and an owner window, negotiates, reads the
// version and ends the link on COM1 in ViewMode -2, then prints each result code and how the
// calls ran: "dialog" when the library's progress dialog was seen, else "headless".
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <cstdio>

#include "q417tov32.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget owner;
  owner.show();
  bool dialogSeen = false;
  QTimer probe;
  QObject::connect(&probe, &QTimer::timeout, [&] {
    for (QWidget* window : QApplication::topLevelWidgets()) {
      if (window->inherits("q417::ProgressDialog") && window->isVisible()) dialogSeen = true;
    }
  });
  probe.start(1);
  constexpr int32_t kPort = 1, kView = -2, kBaud = 4;
  int32_t result = 99;
  char version[8] = {};
  u_nego(&owner, kPort, kView, kBaud, &result);
  std::printf("%d\n", static_cast<int>(result));
  u_ver(&owner, kPort, kView, kBaud, version, &result);
  std::printf("%d\n", static_cast<int>(result));
  u_end(&owner, kPort, kView, kBaud, &result);
  std::printf("%d\n%s\n", static_cast<int>(result), dialogSeen ? "dialog" : "headless");
  return 0;
}
