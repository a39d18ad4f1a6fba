#include "common/pc_cause.h"

#include <cstring>

namespace q417 {

std::string ErrnoText(int error) {
  char buffer[128];
  // The GNU strerror_r: the text may be a constant of its own rather than the buffer.
  return ::strerror_r(error, buffer, sizeof buffer);
}

PcCause CauseOf(const char* doing, const std::string& path, int error) {
  return CauseOf(doing, path, error, ErrnoText(error));
}

PcCause CauseOf(const char* doing, const std::string& path, int error, const std::string& why) {
  return {error, std::string(doing) + " " + path + ": " + why, why};
}

}  // namespace q417
