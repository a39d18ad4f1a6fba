// Handlers of the ops on single files: delete, copy, rename.
#pragma once

#include "emulator/device_state.h"
#include "emulator/faults.h"
#include "emulator/reply.h"
#include "emulator/request.h"

namespace vsim {

class OperationTable;

Reply HandleDelete(const Request& request, DeviceState& state, const Faults& faults);
Reply HandleCopy(const Request& request, DeviceState& state, const Faults& faults);
Reply HandleRename(const Request& request, DeviceState& state, const Faults& faults);

void RegisterFileOperations(OperationTable& table);

}  // namespace vsim
