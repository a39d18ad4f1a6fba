// Handlers of the ops that move a whole file in blocks after their response: download and
// upload. The response only says whether the transfer will happen; the device carries it out
// once the PC has acknowledged the response.
#pragma once

#include "emulator/device_state.h"
#include "emulator/faults.h"
#include "emulator/reply.h"
#include "emulator/request.h"

namespace vsim {

class OperationTable;

// The file description: size, DOS time, DOS date, attributes; all 0 when refused.
constexpr size_t kFileDescriptionSize = 9;

Reply HandleDownload(const Request& request, DeviceState& state, const Faults& faults);
// The file is checked now (name, room, what it would replace) and stored only when it has
// come complete.
Reply HandleUpload(const Request& request, DeviceState& state, const Faults& faults);

void RegisterTransferOperations(OperationTable& table);

}  // namespace vsim
