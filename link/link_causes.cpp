/*
 * Joins its arguments into cause texts without a final period or newline; callers store or return
 * them.
 */
#include "link/link_causes.h"
#include "common/pc_cause.h"

#include <cstring>

namespace q417 {

std::string LineHungUpCause(const std::string& path) {
  return "the line " + path + " hung up: the device or its adapter went away";
}

std::string ConnectionLostCause(const std::string& address, int error) {
  if (error == 0) return address + " closed the connection";
  // The caller saved this errno when recv failed; the global one may have changed since.
  return "the connection to " + address + " broke: " + q417::ErrnoText(error);
}

std::string EndlessListingCause(int mostEntries) {
  // Names the limit, not the number of entries received.
  return "the listing did not end: the device sent more than " + std::to_string(mostEntries) + " entries";
}

}  // namespace q417
