// The link holder's calls, one at a time in arrival order: a waiting call that is cancelled
// leaves the queue; a running one is cancelled through the library, and only when it is the
// one running. Plain C++: the executor and the connections are threads of the holder.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace vantrel {

struct QueuedCall {
  std::function<void()> run;       // runs the export on the executor's thread
  std::function<void()> onChange;  // after it ended (or left the queue): wakes its owner
  bool cancelled = false;          // left the queue before it ran, or asked to stop
  bool done = false;
};

class CallQueue {
 public:
  // cancelRunning is q417_cancel: 0 when a running call was told.
  explicit CallQueue(std::function<int()> cancelRunning) : m_cancelRunning(std::move(cancelRunning)) {}

  // False when the queue is stopped: the call is not taken.
  bool Push(const std::shared_ptr<QueuedCall>& call);
  // The executor: runs the calls in order until Stop; returns when stopped and idle.
  void Execute();
  // Cancels call: out of the queue when it waits (done at once), the library's cancel when it
  // runs. True when the caller should try again (the running call had not reached the
  // library yet); false once told or over.
  bool Cancel(const std::shared_ptr<QueuedCall>& call);
  // Whether call ran to its end or left the queue.
  bool IsDone(const std::shared_ptr<QueuedCall>& call);
  // Whether call was cancelled before it ran.
  bool Skipped(const std::shared_ptr<QueuedCall>& call);
  // Takes no more calls; every waiting call is done, cancelled.
  void Stop();
  // Calls waiting or running.
  size_t Size();

 private:
  std::function<int()> m_cancelRunning;
  std::mutex m_lock;
  std::condition_variable m_wake;
  std::deque<std::shared_ptr<QueuedCall>> m_waiting;
  std::shared_ptr<QueuedCall> m_running;
  bool m_stopped = false;
};

}  // namespace vantrel
