/*
 * Runs posted work and periodic timers on the thread inside Run, with the queue, timers and quit
 * flag under one mutex. Other threads change that state and signal m_wake; Run looks at it afresh
 * after each wake or handler, taking posted work before due timers.
 */
#include "platform/headless_loop.h"

namespace q417 {

void HeadlessLoop::StartTimer(int id, int periodMs) {
  std::lock_guard<std::mutex> guard(m_mutex);
  const auto period = std::chrono::milliseconds(periodMs);
  m_timers[id] = Timer{period, Clock::now() + period};
  m_wake.notify_one();
}

void HeadlessLoop::StopTimer(int id) {
  std::lock_guard<std::mutex> guard(m_mutex);
  m_timers.erase(id);
}

void HeadlessLoop::Post(std::function<void()> fn) {
  std::lock_guard<std::mutex> guard(m_mutex);
  m_posted.push_back(std::move(fn));
  m_wake.notify_one();
}

void HeadlessLoop::Quit() {
  std::lock_guard<std::mutex> guard(m_mutex);
  m_quit = true;
  m_wake.notify_one();
}

void HeadlessLoop::Run(const std::function<void(int timerId)>& onTimer) {
  std::unique_lock<std::mutex> lock(m_mutex);
  while (!m_quit) {
    if (!m_posted.empty()) {
      auto fn = std::move(m_posted.front());
      m_posted.pop_front();
      // Unlocked while fn runs, as it may call Post, StartTimer or Quit, which take the same
      // mutex.
      lock.unlock();
      fn();
      lock.lock();
      continue;
    }
    // The earliest due timer; ties go to the lower id, as the watchdog runs before the limit.
    auto next = m_timers.end();
    for (auto it = m_timers.begin(); it != m_timers.end(); ++it)
      if (next == m_timers.end() || it->second.due < next->second.due) next = it;
    if (next == m_timers.end()) {
      m_wake.wait(lock);
      continue;
    }
    if (Clock::now() < next->second.due) {
      m_wake.wait_until(lock, next->second.due);
      continue;
    }
    // Copied under the lock: once it is released, StopTimer may erase the entry.
    const int id = next->first;
    // Missed periods are skipped, not caught up in a burst.
    const auto now = Clock::now();
    next->second.due += next->second.period;
    // Period 100, due 0, now 250: 100 is past, so the next is 350.
    if (next->second.due < now) next->second.due = now + next->second.period;
    lock.unlock();
    onTimer(id);
    lock.lock();
  }
}

}  // namespace q417
