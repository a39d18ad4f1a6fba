// Std format and format...: the options, a confirmation, then the format.
#pragma once

namespace morvane {

struct ExecutorContext;

void RunFormat(const ExecutorContext& context, int slot);

}  // namespace morvane
