#include "cli/interrupt_watch.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "q417tov32.h"

namespace vantrel {
namespace {

std::atomic<bool> g_interrupted{false};

// After this many signals the program stops at once instead of waiting for the device.
constexpr int kSignalsBeforeHardExit = 3;

sigset_t WatchedSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

}  // namespace

void StartInterruptWatch() {
  const sigset_t set = WatchedSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::thread([set] {
    for (int count = 1;; ++count) {
      int signal = 0;
      if (sigwait(&set, &signal) != 0) return;
      g_interrupted = true;
      if (count >= kSignalsBeforeHardExit) _exit(128 + signal);
      q417_cancel();
    }
  }).detach();
}

bool Interrupted() { return g_interrupted; }

}  // namespace vantrel
