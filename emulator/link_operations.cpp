#include "emulator/link_operations.h"

#include "emulator/operation_table.h"
#include "link/protocol.h"

namespace vsim {

Reply HandleEnd(const Request&, DeviceState&, const Faults&) {
  // The link stays up until the PC has taken the answer, so a lost response can still be resent.
  return Reply{status::kOk, {}, AfterAck::kUnlink};
}

Reply HandleReset(const Request&, DeviceState&, const Faults&) { return Reply{}; }

Reply HandleVersion(const Request&, DeviceState& state, const Faults&) {
  return Reply{status::kOk, {state.version.begin(), state.version.end()}, AfterAck::kNothing};
}

void RegisterLinkOperations(OperationTable& table) {
  table.Register(q417::OP_END, HandleEnd);
  table.Register(q417::OP_RESET, HandleReset);
  table.Register(q417::OP_VER, HandleVersion);
}

}  // namespace vsim
