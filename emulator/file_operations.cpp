/*
 * Carries out delete, copy and rename requests: the names are read from the payload, FlashDisk
 * does the work, and its status goes back in a Reply with no payload. When the names cannot be
 * read, the reader's status is answered and the disk is left alone. RegisterFileOperations ties
 * the handlers to their op codes.
 */
#include "emulator/file_operations.h"

#include <string>

#include "emulator/name_payload.h"
#include "emulator/operation_table.h"
#include "link/payloads.h"
#include "link/protocol.h"

namespace vsim {
namespace {

using TwoNameAction = uint16_t (FlashDisk::*)(std::string_view, std::string_view);

Reply WithTwoNames(const Request& request, DeviceState& state, TwoNameAction action) {
  std::string first, second;
  uint16_t s = ReadTwoNames(request.payload, q417::kMaxTwoNameLength, first, second);
  // Runs when both names were read; s then holds what the disk answers.
  if (s == status::kOk) s = (state.disk.*action)(first, second);
  return Reply{s, {}, AfterAck::kNothing};
}

}  // namespace

Reply HandleDelete(const Request& request, DeviceState& state, const Faults&) {
  std::string path;
  uint16_t s = ReadOneName(request.payload, q417::kMaxPathLength, false, path);
  if (s == status::kOk) s = state.disk.Delete(path);
  return Reply{s, {}, AfterAck::kNothing};
}

Reply HandleCopy(const Request& request, DeviceState& state, const Faults&) {
  return WithTwoNames(request, state, &FlashDisk::Copy);
}

Reply HandleRename(const Request& request, DeviceState& state, const Faults&) {
  return WithTwoNames(request, state, &FlashDisk::Rename);
}

void RegisterFileOperations(OperationTable& table) {
  table.Register(q417::OP_DEL, HandleDelete);
  table.Register(q417::OP_COPY, HandleCopy);
  table.Register(q417::OP_REN, HandleRename);
}

}  // namespace vsim
