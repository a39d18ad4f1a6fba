/*
 * Fetches the library's text about a PC-side cause, but only for the two result codes that can
 * have one.
 */
#include "cli/library_cause.h"

#include "q417tov32.h"

namespace vantrel {
namespace {

constexpr int32_t kCauseRoom = 1024;

}  // namespace

std::string LibraryCause(int32_t resultCode) {
  if (resultCode != Q417_ERR_PC && resultCode != Q417_ERR_COMM) return {};
  char text[kCauseRoom] = {};
  if (q417_last_pc_cause(text, kCauseRoom) == 0) return {};
  return text;
}

}  // namespace vantrel
