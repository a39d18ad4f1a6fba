#include "commands/command_frame.h"

#include <cerrno>
#include <memory>
#include <new>

#include "commands/last_pc_cause.h"
#include "commands/shared_link_state.h"

namespace q417 {

CommandState& TheCommandState() {
  static CommandState state;
  return state;
}

namespace {

int32_t RunTaken(const ExportCall& call, const CommandPlan& plan, const ModalRunner& run, int32_t* result);

}  // namespace

int32_t RunCommand(const ExportCall& call, const CommandPlan& plan, const ModalRunner& run) {
  ClearLastPcCause();
  int32_t dummy = 0;
  int32_t* result = call.result ? call.result : &dummy;
  SharedLinkState& shared = SharedLinkState::Instance();
  switch (shared.TakeBusy()) {
    case SharedLinkState::Take::Taken:
      break;
    case SharedLinkState::Take::Busy:
      *result = -6;
      return -1;
    case SharedLinkState::Take::Failed:
      *result = -16;
      return -1;
  }
  // Nothing may escape to a C caller, and the busy word must not stay set.
  try {
    return RunTaken(call, plan, run, result);
  } catch (...) {
    *result = -16;
    shared.ClearBusy();
    return -1;
  }
}

namespace {

int32_t RunTaken(const ExportCall& call, const CommandPlan& plan, const ModalRunner& run, int32_t* result) {
  SharedLinkState& shared = SharedLinkState::Instance();
  CommandState& state = TheCommandState();
  {
    std::lock_guard<std::mutex> guard(state.lock);
    state.viewMode = call.viewMode;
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
    return fail(-16);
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
