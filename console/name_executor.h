// The commands that take one or two names (delete, directories, copy, rename, the two
// transfers): the name dialog, filled from and handed back to the remembered names.
#pragma once

namespace morvane {

struct ExecutorContext;

void RunNameCommand(const ExecutorContext& context, int slot);

}  // namespace morvane
