// A process as another process can recognise it later: the pid alone is not enough, because
// the kernel hands a freed pid to the next process that starts.
#pragma once

#include <cstdint>
#include <sys/types.h>

namespace q417 {

// Plain data: it is stored as is in memory shared between processes.
struct ProcessId {
  int32_t pid = 0;         // 0: no process
  uint64_t startTime = 0;  // clock ticks after boot (/proc/<pid>/stat, field 22)

  // The calling process.
  static ProcessId Self();
  // The process that has `pid` now; pid 0 when there is none or it cannot be read.
  static ProcessId Of(pid_t pid);

  bool IsNone() const { return pid == 0; }
  // True while the process runs: the pid exists, has the same start time and is not a zombie.
  // When the process table cannot be read at all, an existing pid counts as alive.
  bool Alive() const;

  bool operator==(const ProcessId&) const = default;
};

}  // namespace q417
