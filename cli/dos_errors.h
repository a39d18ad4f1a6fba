// The DOS error numbers the device answers with, for the ones the command line and the mount
// give a meaning of their own.
#pragma once

#include <cstdint>

namespace vantrel {

enum DosError : int32_t {
  kDosNotFound = 2,
  kDosPathNotFound = 3,
  kDosAccessDenied = 5,
  kDosInvalidData = 13,
  kDosCurrentDirectory = 16,
  kDosDiskFull = 39,
  kDosFileExists = 80,
};

}  // namespace vantrel
