// What every export shares: the busy word, its own checks, the argument block, the modal
// run of the controller, and the delivery of its outputs.
#pragma once

#include <cstdint>
#include <functional>

#include "commands/command_request.h"
#include "commands/controller_host.h"
#include "link/command_state.h"

namespace q417 {

class Controller;

// The four leading arguments of every export and its result pointer.
struct ExportCall {
  void* ownerWindow = nullptr;
  int32_t port = 0;
  int32_t viewMode = 0;
  int32_t baudCode = 0;
  int32_t* result = nullptr;
};

struct CommandPlan {
  uint8_t op = 0;
  uint8_t sub = 0;
  // Fills the payload; returns its size.
  std::function<int(uint8_t* payload)> payload;
  // The export's own check: 0 when the arguments are good, else the result code.
  int32_t check = 0;
  // PC-side set-up after the check, before the request is built: 0, or the result code
  // that ends the call without contacting the device.
  std::function<int32_t(CommandState&)> prepare;
  // Records where the engine puts outputs, before the dialog runs.
  std::function<void(CommandState&)> recordOutputs;
  // PC-side end after the dialog, whatever the outcome (only when prepare succeeded): gets
  // the command's result and returns the final one.
  std::function<int32_t(CommandState&, int32_t result)> finish;
  // Hands the outputs over after a success; returns the export's success value.
  std::function<int32_t(CommandState&)> deliver;
};

// Runs the controller modally with a dialog owned by ownerWindow; returns when it ended.
using ModalRunner = std::function<void(void* ownerWindow, CommandState& state, const CommandRequest& request)>;

// The export frame. Returns the export's value: the success value, or -1 with *result set.
int32_t RunCommand(const ExportCall& call, const CommandPlan& plan, const ModalRunner& run);

// The process's command state.
CommandState& TheCommandState();

}  // namespace q417
