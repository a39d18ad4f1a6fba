#include "shell/morvane_app.h"

#include "console/app_identity.h"
#include "shell/link_farewell.h"
#include "shell/main_dialog.h"

namespace morvane {

CMorvaneApp::CMorvaneApp(int& argc, char** argv) : QApplication(argc, argv) {
  setOrganizationName(QString::fromLatin1(kOrganisationName));
  setApplicationName(QString::fromLatin1(kApplicationName));
  // English texts where the desktop's language is English.
  m_translations = std::make_unique<MorvaneTranslations>();
}

int CMorvaneApp::InitInstance() {
  // The program takes no options; Qt's own are handled by QApplication.
  CMorvaneDlg dialog;
  // Until the dialog has ended by Exit, which closes the link itself.
  LinkFarewell farewell([&dialog] { dialog.EndLink(false); }, [&dialog] { dialog.SaveProfile(); });
  dialog.exec();
  return 0;
}

}  // namespace morvane
