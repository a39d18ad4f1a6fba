// The program's exit statuses: one per class of failure, so scripts can tell them apart.
#pragma once

#include <cstdint>

namespace vantrel {

enum ExitStatus : int {
  kExitOk = 0,
  kExitDevice = 1,     // the device's disk operating system refused (result > 0)
  kExitUsage = 2,      // the command line is wrong
  kExitLink = 3,       // no answer or a broken exchange (-1)
  kExitTimeout = 4,    // the time limit ran out (-5)
  kExitBusy = 5,       // another call or program holds the link (-6)
  kExitLocal = 6,      // the PC side: a local file, a name, the port (-16)
  kExitVerify = 7,     // --verify found a difference
  kExitCancelled = 130,  // Ctrl-C (-3), as a shell reports SIGINT; SIGHUP and SIGTERM give 128 + signal
};

ExitStatus ExitStatusFor(int32_t resultCode);

}  // namespace vantrel
