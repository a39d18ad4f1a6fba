// The device information exports: clock, power reading, system parameter file.
#include <cstring>

#include "commands/command_frame.h"
#include "commands/modal_host.h"
#include "q417tov32.h"
#include "link/payloads.h"
#include "link/protocol.h"

using namespace q417;

namespace {

// A request without payload whose response data the engine copies to `out` on success.
int32_t RunRead(const ExportCall& call, uint8_t op, void* out) {
  // No check or prepare step is set, so nothing in the plan ends the call before the dialog runs.
  CommandPlan plan;
  plan.op = op;
  // RunCommand calls this under the state lock, after it has cleared the outputs of the previous
  // call. It clears the pointer again once the dialog has ended, so the buffer need only live
  // until the export returns.
  plan.recordOutputs = [out](CommandState& s) { s.outPosition = static_cast<uint8_t*>(out); };
  return RunCommand(call, plan, DialogRunner());
}

}  // namespace

extern "C" {

Q417_EXPORT int32_t u_gtime(q417_window owner, int32_t port, int32_t viewMode, int32_t baudCode, uint8_t* dateTime,
                            int32_t* result) {
  return RunRead({owner, port, viewMode, baudCode, result}, OP_GTIME, dateTime);
}

Q417_EXPORT int32_t u_stime(q417_window owner, int32_t port, int32_t viewMode, int32_t baudCode,
                            const uint8_t* dateTime, int32_t* result) {
  CommandPlan plan;
  plan.op = OP_STIME;
  plan.payload = [dateTime](uint8_t* payload) {
    if (!dateTime) std::memset(payload, 0, kDateTimeSize);
    // The returned size goes into the header's length field, so a null dateTime still sends a
    // packet of full length, with zeros as its data.
    return dateTime ? BuildDateTime(payload, dateTime) : kDateTimeSize;
  };
  return RunCommand({owner, port, viewMode, baudCode, result}, plan, DialogRunner());
}

Q417_EXPORT int32_t u_gpower(q417_window owner, int32_t port, int32_t viewMode, int32_t baudCode, int32_t* power,
                             int32_t* result) {
  CommandPlan plan;
  plan.op = OP_GPOWER;
  // Runs only when the final result code is 0, so a failed call leaves *power as it was. The 0
  // returned here becomes the export's own value.
  plan.deliver = [power](CommandState& s) {
    if (power) *power = s.powerValue;
    return 0;
  };
  return RunCommand({owner, port, viewMode, baudCode, result}, plan, DialogRunner());
}

Q417_EXPORT int32_t u_gsysfile(q417_window owner, int32_t port, int32_t viewMode, int32_t baudCode, uint8_t* sysFile,
                               int32_t* result) {
  return RunRead({owner, port, viewMode, baudCode, result}, OP_GSYSFILE, sysFile);
}

Q417_EXPORT int32_t u_ssysfile(q417_window owner, int32_t port, int32_t viewMode, int32_t baudCode,
                               const uint8_t* sysFile, int32_t* result) {
  CommandPlan plan;
  plan.op = OP_SSYSFILE;
  // With no payload set, the request is a bare header. The source pointer must stay valid until
  // the call returns, because it is kept in the state for the whole dialog run.
  plan.recordOutputs = [sysFile](CommandState& s) {
    s.sysFileSource = sysFile;
    s.transferSize = kSysFileSize;
  };
  return RunCommand({owner, port, viewMode, baudCode, result}, plan, DialogRunner());
}

}  // extern "C"
