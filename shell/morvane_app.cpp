#include "shell/morvane_app.h"

#include "console/app_identity.h"
#include "shell/main_dialog.h"

namespace morvane {

CMorvaneApp::CMorvaneApp(int& argc, char** argv) : QApplication(argc, argv) {
  setOrganizationName(QString::fromLatin1(kOrganisationName));
  setApplicationName(QString::fromLatin1(kApplicationName));
}

int CMorvaneApp::InitInstance() {
  // The program takes no options; Qt's own are handled by QApplication.
  CMorvaneDlg dialog;
  dialog.exec();
  return 0;
}

}  // namespace morvane
