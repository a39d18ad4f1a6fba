// The call running in this process, so that another thread can cancel it as the dialog's
// cancel button would.
#pragma once

#include <functional>

namespace q417 {

class RunningCall {
 public:
  // Registers how to hand a cancel to the modal run that starts now; the destructor
  // withdraws it, after which no cancel reaches the run.
  explicit RunningCall(std::function<void()> postCancel);
  ~RunningCall();
  RunningCall(const RunningCall&) = delete;
  RunningCall& operator=(const RunningCall&) = delete;

  // Hands a cancel to the running call; false when none runs.
  static bool Cancel();
};

}  // namespace q417
