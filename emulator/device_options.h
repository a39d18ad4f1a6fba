// How an emulated device is set up when it is created.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "emulator/device_state.h"

namespace vsim {

struct DeviceOptions {
  // Line silence after which an unlinked device greets (again).
  int greetIntervalMs = 500;
  // Any text works as long as it ends with CR LF; the library looks only for that pair.
  std::string greeting = "TAMRIX Vantrel\r\n";
  std::array<uint8_t, q417::kVersionSize> version = kDefaultVersion;
};

}  // namespace vsim
