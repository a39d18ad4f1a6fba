// A shared-state object of the test program's own, named before main() runs and removed when
// the program ends, so programs running side by side never meet and the runtime folder keeps
// nothing of a run. A test program includes this header once.
#pragma once

#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>

namespace q417::testing {

class OwnSharedState {
 public:
  explicit OwnSharedState(const std::string& tag) : m_name(tag + "-" + std::to_string(::getpid())) {
    ::setenv("VANTREL_SHARED_STATE", m_name.c_str(), 1);
  }
  // The library keeps it in the runtime folder when there is one, else in shared memory.
  ~OwnSharedState() {
    if (const char* runtime = ::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
      ::unlink((std::string(runtime) + "/" + m_name).c_str());
    ::shm_unlink(("/" + m_name).c_str());
  }
  OwnSharedState(const OwnSharedState&) = delete;
  OwnSharedState& operator=(const OwnSharedState&) = delete;

 private:
  std::string m_name;
};

inline OwnSharedState g_ownSharedState{"q417tov32-test"};

}  // namespace q417::testing
