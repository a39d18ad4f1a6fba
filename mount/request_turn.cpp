/*
 * Hands out one turn at a time by ticket: Take blocks until its ticket heads the line and the turn
 * is free, and Give ends the turn.
 */
#include "mount/request_turn.h"

#include <algorithm>

namespace vantrel::mount {

bool RequestTurn::Take(const std::function<bool()>& gaveUp) {
  std::unique_lock<std::mutex> hold(m_lock);
  const uint64_t ticket = m_next++;
  m_line.push_back(ticket);
  while (m_taken || m_line.front() != ticket) {
    m_moved.wait_for(hold, kLookInterval);
    if (m_taken || m_line.front() != ticket) {
      // gaveUp runs unlocked so others can move; the line may change meanwhile, hence the search
      // by ticket.
      hold.unlock();
      const bool leave = gaveUp();
      hold.lock();
      if (!leave) continue;
      m_line.erase(std::find(m_line.begin(), m_line.end(), ticket));
      m_moved.notify_all();
      return false;
    }
  }
  m_line.pop_front();
  m_taken = true;
  return true;
}

void RequestTurn::Give() {
  const std::lock_guard<std::mutex> hold(m_lock);
  m_taken = false;
  // Wakes all, as only the front ticket may go on.
  m_moved.notify_all();
}

bool RequestTurn::Busy() {
  const std::lock_guard<std::mutex> hold(m_lock);
  return m_taken;
}

size_t RequestTurn::Waiting() {
  const std::lock_guard<std::mutex> hold(m_lock);
  return m_line.size();
}

}  // namespace vantrel::mount
