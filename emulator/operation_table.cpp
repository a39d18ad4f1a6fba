#include "emulator/operation_table.h"

#include <utility>

#include "emulator/device_info_operations.h"
#include "emulator/directory_operations.h"
#include "emulator/disk_operations.h"
#include "emulator/file_operations.h"
#include "emulator/link_operations.h"
#include "emulator/transfer_operations.h"

namespace vsim {

OperationTable OperationTable::Standard() {
  OperationTable table;
  RegisterLinkOperations(table);
  RegisterFileOperations(table);
  RegisterDirectoryOperations(table);
  RegisterDiskOperations(table);
  RegisterTransferOperations(table);
  RegisterDeviceInfoOperations(table);
  return table;
}

// Registering an op again replaces its earlier handler.
void OperationTable::Register(uint8_t op, OperationHandler handler) { m_handlers[op] = std::move(handler); }

Reply OperationTable::Dispatch(const Request& request, DeviceState& state, const Faults& faults) const {
  const OperationHandler& handler = m_handlers[request.op];
  if (!handler) return Reply{status::kInvalidFunction, {}, AfterAck::kNothing};
  Reply reply = handler(request, state, faults);
  if (reply.payload.size() > kMaxReplyPayload) return Reply{status::kInvalidFunction, {}, AfterAck::kNothing};
  return reply;
}

}  // namespace vsim
