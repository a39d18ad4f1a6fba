// What an executor works with: the command set, the window its boxes belong to, and the
// names the Remote command dialog remembers between commands.
#pragma once

#include <QString>

class QWidget;

namespace morvane {

class CTovCmdSet;

struct ExecutorContext {
  CTovCmdSet* commands = nullptr;
  QWidget* window = nullptr;       // owner of the boxes; null for the hidden drop instance
  QWidget* titleWindow = nullptr;  // the main dialog, whose title shows the link status
  QString* deviceName = nullptr;   // remembered device-side name
  QString* pcPath = nullptr;       // remembered PC-side path
};

// A name that cannot go to the device (not expressible in CP932, or too long for its
// buffer): the device is not called and the command reports an error on the PC side.
void ShowRefusedInput(const ExecutorContext& context, int slot);

}  // namespace morvane
