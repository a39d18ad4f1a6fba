// The link exports: negotiate, end, reset, version.
#include <cstring>

#include "commands/command_frame.h"
#include "commands/link_driver.h"
#include "commands/modal_host.h"
#include "q417tov32.h"
#include "link/protocol.h"

using namespace q417;

namespace {

// Runs a command that needs only its opcode; StartLink opens a closed port for OP_NEGO and OP_END,
// but not for OP_RESET.
int32_t RunPlain(const ExportCall& call, uint8_t op) {
  CommandPlan plan;
  plan.op = op;
  return RunCommand(call, plan, DialogRunner());
}

}  // namespace

extern "C" {

Q417_EXPORT int32_t u_nego(q417_window owner, int32_t port, int32_t viewMode, int32_t baudCode, int32_t* result) {
  // With a port already open, a version query tests the link: a return of 0 ends the call without
  // negotiating, while any other value is dropped and OP_NEGO runs.
  if (LinkDriver::Instance().AnyPortOpen(port)) {
    char version[kVersionSize];
    if (u_ver(owner, port, viewMode, baudCode, version, result) == 0) return 0;
  }
  return RunPlain({owner, port, viewMode, baudCode, result}, OP_NEGO);
}

Q417_EXPORT int32_t u_end(q417_window owner, int32_t port, int32_t viewMode, int32_t baudCode, int32_t* result) {
  return RunPlain({owner, port, viewMode, baudCode, result}, OP_END);
}

Q417_EXPORT int32_t u_reset(q417_window owner, int32_t port, int32_t viewMode, int32_t baudCode, int32_t* result) {
  return RunPlain({owner, port, viewMode, baudCode, result}, OP_RESET);
}

Q417_EXPORT int32_t u_ver(q417_window owner, int32_t port, int32_t viewMode, int32_t baudCode, char* version,
                          int32_t* result) {
  CommandPlan plan;
  plan.op = OP_VER;
  // Makes the caller's buffer the command's output position, so it must stay valid until
  // RunCommand returns; u_nego passes kVersionSize bytes.
  plan.recordOutputs = [version](CommandState& s) { s.outPosition = reinterpret_cast<uint8_t*>(version); };
  return RunCommand({owner, port, viewMode, baudCode, result}, plan, DialogRunner());
}

}  // extern "C"
