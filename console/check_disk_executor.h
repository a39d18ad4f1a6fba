// Chkdisk: one finding per call until the device reports the cluster counts, all in one
// report box.
#pragma once

namespace morvane {

struct ExecutorContext;

void RunCheckDisk(const ExecutorContext& context);

}  // namespace morvane
