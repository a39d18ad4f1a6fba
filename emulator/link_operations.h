// Handlers of the ops that concern the link itself: end, reset, version.
#pragma once

#include "emulator/device_state.h"
#include "emulator/faults.h"
#include "emulator/reply.h"
#include "emulator/request.h"

namespace vsim {

class OperationTable;

Reply HandleEnd(const Request& request, DeviceState& state, const Faults& faults);
Reply HandleReset(const Request& request, DeviceState& state, const Faults& faults);
Reply HandleVersion(const Request& request, DeviceState& state, const Faults& faults);

void RegisterLinkOperations(OperationTable& table);

}  // namespace vsim
