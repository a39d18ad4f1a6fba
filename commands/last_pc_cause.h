// The PC-side cause of the calling thread's last failed export, for q417_last_pc_cause.
// Thread-local: each thread that calls exports learns about its own calls only.
#pragma once

#include "common/pc_cause.h"

namespace q417 {

void ClearLastPcCause();
// Records cause (when it is known) as the cause of the export that is ending.
void RecordPcCause(const PcCause& cause);
const PcCause& LastPcCause();

}  // namespace q417
