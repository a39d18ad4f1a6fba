// The program's exit statuses: one per class of failure, so scripts can tell them apart.
#pragma once

#include <cstdint>

namespace vantrel {

enum ExitStatus : int {
  kExitOk = 0,
  kExitDevice = 1,    // the device's disk operating system refused (result > 0)
  kExitDiffers = 1,   // diff: the folder and the device differ
  kExitUsage = 2,     // the command line is wrong
  kExitLink = 3,      // no answer, a broken exchange, a port that cannot be opened (Q417_ERR_COMM)
  kExitTimeout = 4,   // the time limit ran out (Q417_TIMEOUT)
  kExitBusy = 5,      // another call or program holds the link (Q417_BUSY)
  kExitLocal = 6,     // the PC side: a local file, a name (Q417_ERR_PC)
  kExitVerify = 7,    // --verify found a difference
  kExitConflict = 8,  // backup or restore left a file alone that both sides changed
  // Ctrl-C (Q417_CANCELLED), as a shell reports SIGINT; SIGHUP and SIGTERM give 128 + signal
  kExitCancelled = 130,
};

ExitStatus ExitStatusFor(int32_t resultCode);

// Of two statuses, the one a run of several operands ends with: a cancel over a broken link
// over a busy port over a time limit over the PC side over a conflict over a verify mismatch
// over a refusal.
ExitStatus WorstStatus(ExitStatus a, ExitStatus b);

}  // namespace vantrel
