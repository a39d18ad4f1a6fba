// Which device operation each slot's command runs: the console asks for result texts by
// slot, the shared texts are keyed by operation.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/device_operation.h"

namespace morvane {

// nullopt for a slot past the table.
std::optional<q417::DeviceOperation> SlotOperation(int slot);

// The text for code as the command in slot got it.
std::string SlotResultText(int32_t code, int slot);

}  // namespace morvane
