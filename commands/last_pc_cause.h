// The PC-side cause of the calling thread's last failed export, for q417_last_pc_cause.
// Thread-local: each thread that calls exports learns about its own calls only.
#pragma once

#include "common/pc_cause.h"

namespace q417 {

void ClearLastPcCause();
// Records cause (when it is known) as the cause of the export that is ending. A cause with a
// text and no errno is one no system call gave: the line hung up, a file changed under us.
void RecordPcCause(const PcCause& cause);
// Records text, without an errno, when nothing was recorded yet.
void RecordLinkCause(const std::string& text);
const PcCause& LastPcCause();
bool PcCauseRecorded();

}  // namespace q417
