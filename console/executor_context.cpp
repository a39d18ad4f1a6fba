/*
 * Reports input refused before any device call by storing the PC-side error as the slot's result.
 */
#include "console/executor_context.h"

#include "console/command_set.h"
#include "q417tov32.h"

namespace morvane {

void ShowRefusedInput(const ExecutorContext& context, int slot) {
  context.commands->m_slots[slot]->m_result = Q417_ERR_PC;
  context.commands->ShowResult(context.window, slot);
}

}  // namespace morvane
