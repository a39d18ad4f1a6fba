#include "cli/exit_status.h"

namespace vantrel {

ExitStatus ExitStatusFor(int32_t resultCode) {
  if (resultCode == 0) return kExitOk;
  if (resultCode > 0) return kExitDevice;
  switch (resultCode) {
    case -3: return kExitCancelled;
    case -5: return kExitTimeout;
    case -6: return kExitBusy;
    case -16: return kExitLocal;
    case -2:  // batteries low
    case -4:  // flash memory fault
      return kExitDevice;
    default: return kExitLink;
  }
}

}  // namespace vantrel
