// An emulated device on a new pseudo-terminal, published as COM1, with a shared-state object
// of this test program's own, so test programs running side by side never meet.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "emulator/device_server.h"
#include "platform/shared_place.h"

// False when the device could not start; device->Error() then says why.
inline bool StartEmulatedDevice(std::unique_ptr<vsim::DeviceServer>& device, const std::string& tag,
                                std::string& sharedName) {
  sharedName = tag + "-" + std::to_string(getpid());
  setenv("VANTREL_SHARED_STATE", sharedName.c_str(), 1);
  vsim::ServerOptions options;
  options.device.greetIntervalMs = 50;
  device = std::make_unique<vsim::DeviceServer>(options);
  if (!device->Start()) return false;
  setenv("VANTREL_COM1", device->SlavePath().c_str(), 1);
  return true;
}

// Removes the shared-state object a test made, wherever the library put it.
inline void RemoveSharedState(const std::string& sharedName) { q417::SharedPlace::ForUser().Remove(sharedName); }
