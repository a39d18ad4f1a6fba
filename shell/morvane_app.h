// The application: runs the main dialog, and the program ends when it does.
#pragma once

#include <QApplication>
#include <memory>

#include "shell/translations.h"

namespace morvane {

class CMorvaneApp : public QApplication {
  Q_OBJECT

 public:
  CMorvaneApp(int& argc, char** argv);

  // Runs the main dialog modally; returns the process's exit status once it has ended.
  int InitInstance();

 private:
  std::unique_ptr<MorvaneTranslations> m_translations;
};

}  // namespace morvane
