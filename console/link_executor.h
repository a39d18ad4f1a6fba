// Connect, Disconn. and Reset: the call, its result, then the link status in the main
// dialog's title.
#pragma once

namespace morvane {

struct ExecutorContext;

void RunLinkCommand(const ExecutorContext& context, int slot);

}  // namespace morvane
