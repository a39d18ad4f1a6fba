/*
 * Maps the library's result codes to exit statuses and picks which of two statuses a run reports.
 * Negative codes not named in the switch count as link failures.
 */
#include "cli/exit_status.h"

#include <iterator>

#include "q417tov32.h"

namespace vantrel {

ExitStatus ExitStatusFor(int32_t resultCode) {
  if (resultCode == 0) return kExitOk;
  if (resultCode > 0) return kExitDevice;
  switch (resultCode) {
    case Q417_CANCELLED:
      return kExitCancelled;
    case Q417_TIMEOUT:
      return kExitTimeout;
    case Q417_BUSY:
      return kExitBusy;
    case Q417_ERR_PC:
      return kExitLocal;
    case Q417_BATTERY_LOW:  // the library does not make these, but the device's texts know them
    case Q417_FLASH_FAULT:
      return kExitDevice;
    default:
      return kExitLink;
  }
}

namespace {

// Severity is the position in kOrder, not the number: kExitLink (3) ranks 8 and beats kExitLocal
// (6), which ranks 5. A status missing from the list would rank above all of them.
int Rank(ExitStatus status) {
  constexpr ExitStatus kOrder[] = {kExitOk,    kExitDevice,  kExitVerify, kExitConflict, kExitUsage,
                                   kExitLocal, kExitTimeout, kExitBusy,   kExitLink,     kExitCancelled};
  for (int i = 0; i < static_cast<int>(std::size(kOrder)); ++i)
    if (kOrder[i] == status) return i;
  return static_cast<int>(std::size(kOrder));
}

}  // namespace

ExitStatus WorstStatus(ExitStatus a, ExitStatus b) { return Rank(b) > Rank(a) ? b : a; }

}  // namespace vantrel
