#include "commands/command_frame.h"

#include <atomic>
#include <cerrno>
#include <memory>
#include <new>
#include <string>

#include "commands/last_pc_cause.h"
#include "commands/link_driver.h"
#include "q417tov32.h"
#include "commands/shared_link_state.h"

namespace q417 {

CommandState& TheCommandState() {
  static CommandState state;
  return state;
}

namespace {

int32_t RunTaken(const ExportCall& call, const CommandPlan& plan, const ModalRunner& run, SharedLinkState& shared,
                 int32_t* result);

// The process runs one call at a time: it has one command state and one link. The shared busy
// word says so too while one pair guards the machine, but not when each port has its own.
std::atomic<bool> g_callRunning{false};

}  // namespace

int32_t RunCommand(const ExportCall& call, const CommandPlan& plan, const ModalRunner& run) {
  ClearLastPcCause();
  int32_t dummy = 0;
  int32_t* result = call.result ? call.result : &dummy;
  if (g_callRunning.exchange(true)) {
    *result = Q417_BUSY;
    return -1;
  }
  struct CallEnd {
    ~CallEnd() { g_callRunning = false; }
  } callEnd;
  SharedLinkState& shared = LinkDriver::Instance().BeginCall(call.port);
  switch (shared.TakeBusy()) {
    case SharedLinkState::Take::kTaken:
      break;
    case SharedLinkState::Take::kBusy:
      *result = Q417_BUSY;
      return -1;
    case SharedLinkState::Take::kFailed:
      if (const std::string refusal = shared.Refusal(); !refusal.empty()) RecordLinkCause(refusal);
      *result = Q417_ERR_PC;
      return -1;
  }
  // Nothing may escape to a C caller, and the busy word must not stay set.
  try {
    return RunTaken(call, plan, run, shared, result);
  } catch (...) {
    *result = Q417_ERR_PC;
    shared.ClearBusy();
    return -1;
  }
}

namespace {

int32_t RunTaken(const ExportCall& call, const CommandPlan& plan, const ModalRunner& run, SharedLinkState& shared,
                 int32_t* result) {
  CommandState& state = TheCommandState();
  {
    std::lock_guard<std::mutex> guard(state.lock);
    state.viewMode = call.viewMode;
    state.endCause.clear();  // a call that never starts its exchange inherits none
  }
  auto fail = [&](int32_t code) {
    *result = code;
    shared.ClearBusy();
    return -1;
  };
  if (plan.check != 0) return fail(plan.check);
  auto clearOutputs = [&] {
    state.outPosition = nullptr;
    state.outRoom = 0;
    state.problemKindOut = nullptr;
    state.problemNameOut = nullptr;
    state.clusterCountsOut = nullptr;
    state.localFile = nullptr;
    state.sysFileSource = nullptr;
  };
  {
    std::lock_guard<std::mutex> guard(state.lock);
    clearOutputs();
    if (plan.prepare) {
      const int32_t code = plan.prepare(state);
      if (code != 0) return fail(code);
    }
  }

  std::unique_ptr<CommandRequest> request(new (std::nothrow) CommandRequest);
  if (!request) {
    RecordPcCause(CauseOf("allocating", "the request", ENOMEM));
    return fail(Q417_ERR_PC);
  }
  *result = 0;
  const int payloadSize = plan.payload ? plan.payload(request->payload()) : 0;
  request->Set(plan.op, plan.sub, payloadSize);
  request->port = call.port;
  request->baudCode = call.baudCode;
  {
    std::lock_guard<std::mutex> guard(state.lock);
    if (plan.recordOutputs) plan.recordOutputs(state);
  }

  run(call.ownerWindow, state, *request);
  request.reset();

  int32_t code;
  int32_t value = 0;
  {
    std::lock_guard<std::mutex> guard(state.lock);
    code = state.commandResult;
    // Before finish, which may name a local file's failure as the better cause.
    if (code == Q417_ERR_COMM) RecordLinkCause(state.endCause);
    if (plan.finish) code = plan.finish(state, code);
    if (code == 0 && plan.deliver) value = plan.deliver(state);
    clearOutputs();  // the caller's buffers are the caller's again
  }
  if (code != 0) return fail(code);
  shared.ClearBusy();
  return value;
}

}  // namespace

}  // namespace q417
