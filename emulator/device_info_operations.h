// Handlers of the ops on the device's own state: clock, power reading, system file.
#pragma once

#include "emulator/device_state.h"
#include "emulator/faults.h"
#include "emulator/reply.h"
#include "emulator/request.h"

namespace vsim {

class OperationTable;

Reply HandleGetTime(const Request& request, DeviceState& state, const Faults& faults);
// Six BCD bytes of a real date and time set the clock; anything else changes nothing.
Reply HandleSetTime(const Request& request, DeviceState& state, const Faults& faults);
Reply HandleGetPower(const Request& request, DeviceState& state, const Faults& faults);
Reply HandleGetSystemFile(const Request& request, DeviceState& state, const Faults& faults);
// Accepts the write; the four blocks follow once the PC has acknowledged the response.
Reply HandleSetSystemFile(const Request& request, DeviceState& state, const Faults& faults);

void RegisterDeviceInfoOperations(OperationTable& table);

}  // namespace vsim
