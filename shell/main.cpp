/*
 * Runs the application object; InitInstance's result becomes the exit code.
 */
#include "shell/morvane_app.h"

int main(int argc, char** argv) {
  morvane::CMorvaneApp app(argc, argv);
  return app.InitInstance();
}
