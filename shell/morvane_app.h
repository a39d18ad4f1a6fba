// The application: runs the main dialog, and the program ends when it does.
#pragma once

#include <QApplication>

namespace morvane {

class CMorvaneApp : public QApplication {
  Q_OBJECT

 public:
  CMorvaneApp(int& argc, char** argv);

  // Runs the main dialog modally; returns the process's exit status once it has ended.
  int InitInstance();
};

}  // namespace morvane
