// Runs the executor of a slot's command.
#pragma once

struct ExecutorContext;

// An empty slot does nothing; a command without an executor says so.
void RunCommand(const ExecutorContext& context, int slot);
