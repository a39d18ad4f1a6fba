// The aids for scripts: cancel from another thread, and the caller's own transfer progress.
#include "commands/q417tov32.h"
#include "commands/running_call.h"
#include "commands/transfer_progress.h"

extern "C" {

Q417_EXPORT int32_t q417_cancel(void) { return q417::RunningCall::Cancel() ? 0 : -1; }

Q417_EXPORT void q417_set_progress(q417_progress_fn progress, void* context) {
  q417::SetTransferProgress(progress, context);
}

}  // extern "C"
