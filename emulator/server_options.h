// How a DeviceServer is set up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "emulator/device_options.h"
#include "emulator/faults.h"

namespace vsim {

enum class TraceDirection { kFromPc, kToPc };
using TraceFunction = std::function<void(TraceDirection, const uint8_t*, size_t)>;

struct ServerOptions {
  // Serve this tty instead of opening a new pseudo-terminal.
  std::string ttyPath;
  // Symbolic link to publish the line's path under (optional).
  std::string linkPath;
  // Line speed to hold the output to (0: as fast as the line takes it).
  int paceBaud = 0;
  DeviceOptions device;
  Faults faults;
  // Called on the server thread with every chunk read and written.
  TraceFunction trace;
};

}  // namespace vsim
