// The caller's own report of a transfer's bytes, besides the dialog's bar.
#pragma once

#include <cstdint>

namespace q417 {

using TransferProgressFn = void (*)(void* context, int64_t bytesDone, int64_t bytesTotal);

void SetTransferProgress(TransferProgressFn fn, void* context);
// After block blockNumber of a transfer of size bytes; a no-op while none is set.
void ReportTransferProgress(int32_t blockNumber, int32_t size);

}  // namespace q417
