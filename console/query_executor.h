// Get Time, Version and Get Power: the call, and what came back in a box of its own.
#pragma once

namespace morvane {

struct ExecutorContext;

void RunQuery(const ExecutorContext& context, int slot);

}  // namespace morvane
