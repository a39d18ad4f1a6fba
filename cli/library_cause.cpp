#include "cli/library_cause.h"

#include "cli/device_calls.h"
#include "q417tov32.h"

namespace vantrel {
namespace {

constexpr int32_t kCauseRoom = 1024;

}  // namespace

std::string LibraryCause(int32_t resultCode) {
  if (resultCode != Q417_ERR_PC && resultCode != Q417_ERR_COMM) return {};
  char text[kCauseRoom] = {};
  // A cause without an errno (a hang-up, a file that changed as it was sent) has a text too.
  Device().q417_last_pc_cause(text, kCauseRoom);
  return text;
}

}  // namespace vantrel
