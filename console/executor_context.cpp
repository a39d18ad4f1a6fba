#include "console/executor_context.h"

#include "console/command_set.h"

namespace {
constexpr int32_t kPcSideError = -16;
}

void ShowRefusedInput(const ExecutorContext& context, int slot) {
  context.commands->m_slots[slot]->m_result = kPcSideError;
  context.commands->ShowResult(context.window, slot);
}
