// The record in the shared object: the busy word and the port owner that SharedLinkState
// guards, apart so that its tests can read the record as other processes left it.
#pragma once

#include <cstdint>

#include "commands/shared_link_state.h"
#include "common/process_id.h"
#include "platform/shared_memory.h"

namespace q417 {

// Writers store the owner before the value that names it, so a holder killed between the two
// leaves either nothing or a value whose owner is recorded.
struct SharedLinkState::Record {
  RobustMutex mutex;  // "MUTEX_OBJECT", the system's named mutex; held for a test-and-set only
  int32_t busy = 0;   // 1 while an export call runs in any process
  ProcessId taker;    // who set busy
  int64_t portHandle = kNoPort;
  ProcessId publisher;  // who published portHandle

  // Under the mutex: gives up the published port if `self` published it.
  void ClearPortOf(const ProcessId& self) {
    if (portHandle != kNoPort && publisher == self) {
      portHandle = kNoPort;
      publisher = {};
    }
  }
};

}  // namespace q417
