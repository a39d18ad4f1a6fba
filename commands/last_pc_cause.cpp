/*
 * Holds one cause per thread: a full record replaces it, a link text only fills an empty one.
 */
#include "commands/last_pc_cause.h"

namespace q417 {
namespace {

thread_local PcCause t_last;

}  // namespace

void ClearLastPcCause() { t_last = {}; }

void RecordPcCause(const PcCause& cause) {
  // A cause with neither errno nor text leaves the earlier one standing.
  if (cause.Known() || !cause.text.empty()) t_last = cause;
}

void RecordLinkCause(const std::string& text) {
  if (!PcCauseRecorded() && !text.empty()) t_last = PcCause{0, text, text};
}

bool PcCauseRecorded() { return t_last.Known() || !t_last.text.empty(); }

const PcCause& LastPcCause() { return t_last; }

}  // namespace q417
