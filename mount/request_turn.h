// The mount's requests that may reach the device, one at a time in arrival order. A request
// that waits for its turn can give up (its caller was interrupted): it leaves the line and
// the one behind it moves up. Plain C++, so a test drives it without FUSE.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

namespace vantrel::mount {

class RequestTurn {
 public:
  // How often a waiting request asks whether it was given up.
  static constexpr auto kLookInterval = std::chrono::milliseconds(20);

  // Waits for the turn; false, without it, once gaveUp() says so.
  bool Take(const std::function<bool()>& gaveUp);
  void Give();
  // Whether a request has the turn: the link may be busy for a long while.
  bool Busy();
  size_t Waiting();

 private:
  std::mutex m_lock;
  std::condition_variable m_moved;
  std::deque<uint64_t> m_line;
  uint64_t m_next = 0;
  bool m_taken = false;
};

}  // namespace vantrel::mount
