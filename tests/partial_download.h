// Unfinished downloads as a killed process leaves them behind, for the tests of their
// clean-up. The name is spelled out here, apart from the library, so a change of the form
// that old files carry shows as a failure.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "common/partial_names.h"
#include "common/process_id.h"

namespace q417::testing {

// A process that has ended: started, seen, killed and reaped.
inline ProcessId DeadProcess() {
  const pid_t pid = ::fork();
  if (pid == 0) {
    for (;;) ::pause();
  }
  const ProcessId seen = ProcessId::Of(pid);
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  return seen;
}

// The temporary name owner would give a download to base on the machine tagged host.
inline std::string PartialNameOf(const std::string& base, const ProcessId& owner, uint32_t host = ThisHostTag()) {
  char tail[96];
  std::snprintf(tail, sizeof tail, ".part-%08x-%d-%llu-%08x", host, owner.pid,
                static_cast<unsigned long long>(owner.startTime), 0x1234abcdu);
  return "." + base + tail;
}

}  // namespace q417::testing
