// DIR info.: the directory to list, then the listing dialog, with the tray icon up the
// whole time.
#pragma once

namespace morvane {

struct ExecutorContext;

void RunDirectory(const ExecutorContext& context);

}  // namespace morvane
