/*
 * Keeps one cause per thread; recording an unknown cause leaves the stored one standing, so only
 * ClearLastPcCause empties it.
 */
#include "commands/last_pc_cause.h"

namespace q417 {
namespace {

thread_local PcCause t_last;

}  // namespace

void ClearLastPcCause() { t_last = {}; }

void RecordPcCause(const PcCause& cause) {
  if (cause.Known()) t_last = cause;
}

const PcCause& LastPcCause() { return t_last; }

}  // namespace q417
