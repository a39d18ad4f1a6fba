/*
 * Passes calls from the threads that push them to the one thread inside Execute, which runs them
 * in arrival order. A call moves from m_waiting to m_running to done, or straight to done when
 * Cancel or Stop takes it out first. One lock guards these moves and both flags, while run and
 * onChange are called with it released, so they may use the queue themselves.
 */
#include "cli/call_queue.h"

#include <algorithm>

namespace vantrel {

bool CallQueue::Push(const std::shared_ptr<QueuedCall>& call) {
  {
    const std::lock_guard<std::mutex> hold(m_lock);
    if (m_stopped) return false;
    m_waiting.push_back(call);
  }
  m_wake.notify_all();
  return true;
}

void CallQueue::Execute() {
  for (;;) {
    std::shared_ptr<QueuedCall> next;
    {
      std::unique_lock<std::mutex> hold(m_lock);
      m_wake.wait(hold, [&] { return m_stopped || !m_waiting.empty(); });
      // Waking with nothing waiting means stopped, and Push adds nothing after that.
      if (m_waiting.empty()) return;
      next = m_waiting.front();
      m_waiting.pop_front();
      // Set under the same lock as the pop, so Cancel and Size never find the call in neither
      // place.
      m_running = next;
    }
    next->run();
    {
      const std::lock_guard<std::mutex> hold(m_lock);
      m_running.reset();
      next->done = true;
    }
    if (next->onChange) next->onChange();
  }
}

bool CallQueue::Cancel(const std::shared_ptr<QueuedCall>& call) {
  std::unique_lock<std::mutex> hold(m_lock);
  if (call->done) return false;
  if (m_running == call) {
    // Under the lock the executor cannot start the next call: this cancel is this call's.
    return m_cancelRunning() != 0;
  }
  const auto found = std::find(m_waiting.begin(), m_waiting.end(), call);
  if (found != m_waiting.end()) m_waiting.erase(found);
  call->cancelled = true;
  call->done = true;
  hold.unlock();
  if (call->onChange) call->onChange();
  return false;
}

void CallQueue::Stop() {
  std::deque<std::shared_ptr<QueuedCall>> left;
  {
    const std::lock_guard<std::mutex> hold(m_lock);
    m_stopped = true;
    left.swap(m_waiting);
    for (const auto& call : left) {
      call->cancelled = true;
      call->done = true;
    }
  }
  m_wake.notify_all();
  for (const auto& call : left)
    if (call->onChange) call->onChange();
}

bool CallQueue::IsDone(const std::shared_ptr<QueuedCall>& call) {
  const std::lock_guard<std::mutex> hold(m_lock);
  return call->done;
}

bool CallQueue::Skipped(const std::shared_ptr<QueuedCall>& call) {
  const std::lock_guard<std::mutex> hold(m_lock);
  return call->cancelled;
}

size_t CallQueue::Size() {
  const std::lock_guard<std::mutex> hold(m_lock);
  return m_waiting.size() + (m_running ? 1 : 0);
}

}  // namespace vantrel
