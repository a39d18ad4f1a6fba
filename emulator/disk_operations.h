// Handlers of the ops on the disk as a whole: the step-by-step check and format.
#pragma once

#include "emulator/device_state.h"
#include "emulator/faults.h"
#include "emulator/reply.h"
#include "emulator/request.h"

namespace vsim {

class OperationTable;

// Response sub-codes of a check step.
constexpr uint8_t kCheckSummary = 0;
constexpr uint8_t kCheckFinding = 1;

constexpr uint8_t kMinFormatLevel = 1;
constexpr uint8_t kMaxFormatLevel = 3;

// Each request is one step: the next finding of Faults::checkDisk, or once they are all
// told the summary, after which the next request starts the check over.
Reply HandleCheckDisk(const Request& request, DeviceState& state, const Faults& faults);
Reply HandleFormat(const Request& request, DeviceState& state, const Faults& faults);

void RegisterDiskOperations(OperationTable& table);

}  // namespace vsim
