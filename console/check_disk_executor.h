// Chkdisk: one finding per call until the device reports the cluster counts, all in one
// report box.
#pragma once

struct ExecutorContext;

void RunCheckDisk(const ExecutorContext& context);
