// The error numbers of the device's disk operating system that the command line, the result
// texts, the tree transfers and the mount give a meaning of their own. They pass through the
// library unchanged as result codes (2 and 3 are also made by it, see q417tov32.h). The
// emulator keeps its own copy: it must not share a mistake made here.
#pragma once

#include <cstdint>

namespace q417 {

enum DosError : int32_t {
  kDosNotFound = 2,
  kDosPathNotFound = 3,
  kDosAccessDenied = 5,
  kDosInvalidData = 13,
  kDosCurrentDirectory = 16,
  kDosDiskFull = 39,
  kDosFileExists = 80,
};

}  // namespace q417
