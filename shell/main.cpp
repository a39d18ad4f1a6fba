#include "shell/morvane_app.h"

int main(int argc, char** argv) {
  CMorvaneApp app(argc, argv);
  return app.InitInstance();
}
