/*
 * Turns three signals into atomic flags that other threads poll, and into cancel calls to the
 * library. The detached watching thread counts each signal, keeps the first, runs the registered
 * action, then repeats q417_cancel while a CancellableCall exists. ReadAnswerLine polls the same
 * flag, so a prompt ends on a signal too.
 */
#include "cli/interrupt_watch.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

#include "q417tov32.h"

namespace vantrel {
namespace {

std::atomic<bool> g_interrupted{false};
std::atomic<int> g_signal{0};
std::atomic<bool> g_callUnderWay{false};
std::atomic<void (*)()> g_action{nullptr};
std::atomic<int> g_count{0};

// After this many signals the program stops at once instead of waiting for the device.
constexpr int kSignalsBeforeHardExit = 3;
constexpr auto kCancelRetry = std::chrono::milliseconds(10);
// How often a wait for the user's answer looks for Ctrl-C.
constexpr int kAnswerPollMs = 100;

sigset_t WatchedSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGHUP);
  sigaddset(&set, SIGTERM);
  return set;
}

}  // namespace

void StartInterruptWatch() {
  const sigset_t set = WatchedSignals();
  // Later threads inherit this mask. In a thread without it, a signal could take its default
  // action and kill the process instead of reaching sigwait.
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::thread([set] {
    for (;;) {
      int signal = 0;
      if (sigwait(&set, &signal) != 0) return;
      const int count = ++g_count;
      int none = 0;
      // Succeeds only while g_signal is 0, so a SIGTERM after a SIGINT does not replace it.
      g_signal.compare_exchange_strong(none, signal);
      g_interrupted = true;
      if (count >= kSignalsBeforeHardExit) _exit(128 + signal);
      if (auto action = g_action.load()) action();
      while (g_callUnderWay && q417_cancel() != 0) std::this_thread::sleep_for(kCancelRetry);
    }
  }).detach();
}

bool Interrupted() { return g_interrupted; }

// Resetting the count also gives the next command its full three signals before the hard exit.
void ClearInterrupt() {
  g_interrupted = false;
  g_signal = 0;
  g_count = 0;
}

int InterruptSignal() { return g_signal; }

void SetInterruptAction(void (*action)()) { g_action = action; }

// The mark is a flag, not a count, so these objects must not overlap: the first one destroyed
// would clear it for both.
CancellableCall::CancellableCall() { g_callUnderWay = true; }

CancellableCall::~CancellableCall() { g_callUnderWay = false; }

bool ReadAnswerLine(std::string& line) {
  line.clear();
  for (;;) {
    if (g_interrupted) return false;
    pollfd input{STDIN_FILENO, POLLIN, 0};
    const int ready = ::poll(&input, 1, kAnswerPollMs);
    if (ready < 0 && errno != EINTR) return !line.empty();
    if (ready <= 0) continue;
    char c = 0;
    // Reading single bytes leaves whatever follows the newline in stdin for the next reader.
    const ssize_t n = ::read(STDIN_FILENO, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return !line.empty();
    if (c == '\n') return true;
    line += c;
  }
}

}  // namespace vantrel
