/*
 * Builds a PcCause from a failed step, letting the form without a reason pass strerror's text to
 * the other.
 */
#include "common/pc_cause.h"

#include <cstring>

namespace q417 {

PcCause CauseOf(const char* doing, const std::string& path, int error) {
  return CauseOf(doing, path, error, std::strerror(error));
}

PcCause CauseOf(const char* doing, const std::string& path, int error, const std::string& why) {
  return {error, std::string(doing) + " " + path + ": " + why, why};
}

}  // namespace q417
