// Patterns for mkdtemp/mkstemp under $TMPDIR (the test's own temporary folder), else /tmp.
#pragma once

#include <stdlib.h>

#include <string>

namespace q417::testing {

inline std::string TempFolder() {
  const char* base = ::getenv("TMPDIR");
  return base && *base == '/' ? base : "/tmp";
}

// "$TMPDIR/stem-XXXXXX", ready for mkdtemp or mkstemp (pass pattern.data()).
inline std::string TempPattern(const std::string& stem) { return TempFolder() + "/" + stem + "-XXXXXX"; }

}  // namespace q417::testing
