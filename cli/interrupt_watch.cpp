#include "cli/interrupt_watch.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "cli/device_calls.h"
#include "q417tov32.h"

namespace vantrel {
namespace {

std::atomic<bool> g_interrupted{false};
std::atomic<int> g_signal{0};
std::atomic<bool> g_callUnderWay{false};
// Held while a cancel is tried: once a call is over, no cancel is still inside the calls it
// went through (a link holder's client is destroyed after its last call).
std::mutex g_cancelLock;
std::atomic<void (*)()> g_action{nullptr};
std::atomic<int> g_count{0};
// Read end [0] polls readable after a signal; made once, it outlives a fork.
int g_wake[2] = {-1, -1};
std::mutex g_foldersLock;
std::vector<std::string> g_folders;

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

void RemoveFoldersAndExit(int status) {
  {
    const std::lock_guard<std::mutex> hold(g_foldersLock);
    std::error_code ignored;
    for (const std::string& folder : g_folders) std::filesystem::remove_all(folder, ignored);
  }
  _exit(status);
}

}  // namespace

void StartInterruptWatch() {
  const sigset_t set = WatchedSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  if (g_wake[0] < 0 && ::pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0) g_wake[0] = g_wake[1] = -1;
  // The watcher is waited for until it is under way: a fork (the mount, a link holder) must
  // not find it half started, holding a lock of the allocator's that the child then never gets.
  static std::atomic<bool> started;
  started = false;
  std::thread([set] {
    started = true;
    for (;;) {
      int signal = 0;
      if (sigwait(&set, &signal) != 0) return;
      const int count = ++g_count;
      int none = 0;
      g_signal.compare_exchange_strong(none, signal);
      g_interrupted = true;
      if (g_wake[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t ignored = ::write(g_wake[1], &byte, 1);
      }
      if (count >= kSignalsBeforeHardExit) RemoveFoldersAndExit(128 + signal);
      if (auto action = g_action.load()) action();
      for (;;) {
        {
          const std::lock_guard<std::mutex> hold(g_cancelLock);
          if (!g_callUnderWay || Device().q417_cancel() == 0) break;
        }
        std::this_thread::sleep_for(kCancelRetry);
      }
    }
  }).detach();
  while (!started) std::this_thread::yield();
}

bool Interrupted() { return g_interrupted; }

void ClearInterrupt() {
  g_interrupted = false;
  g_signal = 0;
  g_count = 0;
  char bytes[64];
  while (g_wake[0] >= 0 && ::read(g_wake[0], bytes, sizeof bytes) > 0) {
  }
}

int InterruptFd() { return g_wake[0]; }

void RemoveOnHardExit(const std::string& folder) {
  const std::lock_guard<std::mutex> hold(g_foldersLock);
  g_folders.push_back(folder);
}

void KeepOnHardExit(const std::string& folder) {
  const std::lock_guard<std::mutex> hold(g_foldersLock);
  const auto found = std::find(g_folders.begin(), g_folders.end(), folder);
  if (found != g_folders.end()) g_folders.erase(found);
}

int InterruptSignal() { return g_signal; }

void SetInterruptAction(void (*action)()) { g_action = action; }

// The mark is a flag, not a count, so these objects must not overlap: the first one destroyed
// would clear it for both.
CancellableCall::CancellableCall() { g_callUnderWay = true; }

CancellableCall::~CancellableCall() {
  const std::lock_guard<std::mutex> hold(g_cancelLock);
  g_callUnderWay = false;
}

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
