/*
 * Holds one process-wide callback with its context and turns block numbers into byte counts for
 * it.
 */
#include "commands/transfer_progress.h"

#include <algorithm>
#include <mutex>

#include "link/block.h"

namespace q417 {
namespace {

std::mutex g_mutex;
TransferProgressFn g_fn = nullptr;
void* g_context = nullptr;

}  // namespace

void SetTransferProgress(TransferProgressFn fn, void* context) {
  std::lock_guard<std::mutex> guard(g_mutex);
  g_fn = fn;
  g_context = context;
}

void ReportTransferProgress(int32_t blockNumber, int32_t size) {
  // Held during the callback, which therefore must not call SetTransferProgress.
  std::lock_guard<std::mutex> guard(g_mutex);
  if (!g_fn) return;
  const int64_t total = std::max<int32_t>(size, 0);
  // Widened before multiplying so the product cannot overflow 32 bits; capped at total because the
  // last block may be partly filled.
  const int64_t done = std::min<int64_t>(static_cast<int64_t>(blockNumber) * kBlockDataSize, total);
  g_fn(g_context, done, total);
}

}  // namespace q417
