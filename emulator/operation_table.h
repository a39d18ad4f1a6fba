// Which handler answers which op. Ops nobody registered fail with "invalid function".
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "emulator/device_state.h"
#include "emulator/faults.h"
#include "emulator/reply.h"
#include "emulator/request.h"

namespace vsim {

// Faults come along for the knobs that shape an answer (page size, damaged entries, the
// disk check's findings); forced statuses are applied before a handler is reached.
using OperationHandler = std::function<Reply(const Request&, DeviceState&, const Faults&)>;

class OperationTable {
 public:
  // The table of a freshly made device: every op this emulator knows.
  static OperationTable Standard();

  void Register(uint8_t op, OperationHandler handler);
  // Runs the op's handler. A handler whose payload would not fit a response is a bug in the
  // emulator; the PC then gets "invalid function" rather than a cut-off answer.
  Reply Dispatch(const Request& request, DeviceState& state, const Faults& faults) const;

 private:
  std::array<OperationHandler, 256> m_handlers{};
};

}  // namespace vsim
