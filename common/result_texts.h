// The texts that tell the user what a result code means, Morvane's words exactly: its result
// box, the command line and the mount show the same ones.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/device_operation.h"

namespace q417 {

inline constexpr int kResultTextRows = 18;
inline constexpr int kResultTextRoom = 100;

// Zero-terminated, zero-padded English texts; row 8 has a three-character number field.
extern const char g_resultText[kResultTextRows][kResultTextRoom];

// The text for code as operation got it (2, 3 and 5 mean something else on some
// operations); without an operation, 2, 3 and 5 get the numbered text.
std::string ResultTextFor(int32_t code, std::optional<DeviceOperation> operation);

}  // namespace q417
