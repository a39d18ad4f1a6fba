// Connect, Disconn. and Reset: the call, its result, then the link status in the main
// dialog's title.
#pragma once

struct ExecutorContext;

void RunLinkCommand(const ExecutorContext& context, int slot);
