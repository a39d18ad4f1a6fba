// Handlers of the ops that concern the link itself: end, reset, version.
#pragma once

#include "emulator/device_state.h"
#include "emulator/reply.h"
#include "emulator/request.h"

namespace vsim {

class OperationTable;

Reply HandleEnd(const Request& request, DeviceState& state);
Reply HandleReset(const Request& request, DeviceState& state);
Reply HandleVersion(const Request& request, DeviceState& state);

void RegisterLinkOperations(OperationTable& table);

}  // namespace vsim
