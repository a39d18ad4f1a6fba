#include "cli/library_cause.h"

#include "cli/device_calls.h"
#include "q417tov32.h"

namespace vantrel {
namespace {

constexpr int32_t kCauseRoom = 1024;

}  // namespace

std::string LibraryCause(int32_t resultCode) {
  // -6 has one when a link holder refused the call (a mount's link is the mount's to end).
  if (resultCode != Q417_ERR_PC && resultCode != Q417_ERR_COMM && resultCode != Q417_BUSY) return {};
  char text[kCauseRoom] = {};
  // A cause without an errno (a hang-up, a file that changed as it was sent) has a text too.
  Device().q417_last_pc_cause(text, kCauseRoom);
  return text;
}

}  // namespace vantrel
