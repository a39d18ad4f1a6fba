// The modal loop of a process without a Qt application: timers on the steady clock and
// work posted from other threads, all run on the thread that called Run().
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>

namespace q417 {

class HeadlessLoop {
 public:
  using Clock = std::chrono::steady_clock;

  // Periodic timer; restarting an id restarts its period.
  void StartTimer(int id, int periodMs);
  void StopTimer(int id);
  // Runs fn on the loop's thread; callable from any thread, never waits.
  void Post(std::function<void()> fn);
  // Ends Run() after the current handler; a Quit before Run() makes Run() return at once.
  void Quit();
  // Serves timers and posted work until Quit.
  void Run(const std::function<void(int timerId)>& onTimer);

 private:
  struct Timer {
    Clock::duration period;
    Clock::time_point due;
  };

  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::deque<std::function<void()>> m_posted;
  std::map<int, Timer> m_timers;
  bool m_quit = false;
};

}  // namespace q417
