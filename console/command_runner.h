// Runs the executor of a slot's command.
#pragma once

namespace morvane {

struct ExecutorContext;

// An empty slot does nothing; a command without an executor says so.
void RunCommand(const ExecutorContext& context, int slot);

}  // namespace morvane
