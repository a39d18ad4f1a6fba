// One line of the --verbose trace: direction and the bytes in hex.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "emulator/server_options.h"

namespace vsim {

// "pc> 06 00 04 00 F5" for bytes from the PC, "dev> 06" for bytes to it; ends with a newline.
std::string FormatTrace(TraceDirection direction, const uint8_t* bytes, size_t count);

}  // namespace vsim
