// Handlers of the ops on directories: make, remove, change, and the paged listing.
#pragma once

#include "emulator/device_state.h"
#include "emulator/faults.h"
#include "emulator/reply.h"
#include "emulator/request.h"

namespace vsim {

class OperationTable;

// Request sub-codes of a listing.
constexpr uint8_t kListingStart = 1;
constexpr uint8_t kListingContinue = 2;
// As many entries as one response holds after its page header.
constexpr int kMaxPageSize = 23;

Reply HandleMakeDirectory(const Request& request, DeviceState& state, const Faults& faults);
Reply HandleRemoveDirectory(const Request& request, DeviceState& state, const Faults& faults);
Reply HandleChangeDirectory(const Request& request, DeviceState& state, const Faults& faults);
Reply HandleDirectory(const Request& request, DeviceState& state, const Faults& faults);

void RegisterDirectoryOperations(OperationTable& table);

}  // namespace vsim
