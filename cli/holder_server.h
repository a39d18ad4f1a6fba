// The link holder: a process that has the link serves the programs of its user over its
// port's socket, their calls one at a time in arrival order (docs/link_holder.md).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "cli/call_queue.h"
#include "cli/device_calls.h"
#include "cli/holder_protocol.h"

namespace vantrel {

// How long the holder has had no call; it ends once that reaches its limit. Driven by the
// times it is given, so a test needs no sleep.
class IdleTimer {
 public:
  using Clock = std::chrono::steady_clock;
  // A limit of zero never runs out.
  IdleTimer(std::chrono::milliseconds limit, Clock::time_point now) : m_limit(limit), m_since(now) {}
  void CallStarted() { ++m_running; }
  void CallEnded(Clock::time_point now) {
    if (m_running > 0) --m_running;
    m_since = now;
  }
  bool Expired(Clock::time_point now) const {
    return m_limit.count() > 0 && m_running == 0 && now - m_since >= m_limit;
  }
  std::chrono::seconds Idle(Clock::time_point now) const {
    return m_running ? std::chrono::seconds(0) : std::chrono::duration_cast<std::chrono::seconds>(now - m_since);
  }

 private:
  std::chrono::milliseconds m_limit;
  Clock::time_point m_since;
  int m_running = 0;
};

class HolderServer {
 public:
  enum class End {
    kStopped,     // Stop(): SIGTERM, or the program that holds the link goes on without it
    kIdle,        // no call for the persist time
    kLinkEnded,   // a client ended the link (vantrel disconnect)
    kDeviceGone,  // the port's device went away
  };

  // port and baud are the holder's own; listenFd and the folder are the holder's to close.
  HolderServer(int32_t port, int32_t baud, std::string portPath, std::chrono::milliseconds persist, int folderFd,
               std::string socketName, int listenFd);
  ~HolderServer();
  HolderServer(const HolderServer&) = delete;
  HolderServer& operator=(const HolderServer&) = delete;

  // Serves until one of End comes; then no call runs and the socket is gone.
  End Serve();
  // From any thread.
  void Stop();
  // The calls of the program that holds the link (the shell): in the same queue as its
  // clients', so they too wait their turn and Ctrl-C cancels only them.
  DeviceCalls& OwnCalls();
  // Before Serve: the link is the mount's on mountpoint, to end by unmounting it. A client's
  // u_end is refused with MountEnds, the holder names itself as the mount (vantrel ports), and
  // a device that goes away does not end the holder: the mount finds it again.
  void ServeForMount(const std::string& mountpoint);

 private:
  struct Remote;
  class Own;
  friend class Own;
  void Connection(int fd);
  void ServeCalls(int fd, holder::FrameSplitter& splitter);
  holder::Reply RunCall(const holder::Call& call);
  holder::State StateNow();
  static void OnProgress(void* context, int64_t done, int64_t total);

  int32_t m_port;
  int32_t m_baud;
  std::string m_portPath;
  int m_folderFd;
  std::string m_socketName;
  int m_listenFd;
  int m_stopFd = -1;  // an eventfd: readable once Stop() was called
  CallQueue m_queue;
  std::mutex m_lock;  // guards what follows
  IdleTimer m_idle;
  std::set<int> m_connections;
  std::condition_variable m_connectionsGone;
  std::atomic<bool> m_linkEnded{false};
  std::string m_program;
  std::string m_mountpoint;  // of a mount's holder
  std::atomic<Remote*> m_progressTarget{nullptr};
  std::unique_ptr<Own> m_own;
};

// Every holder that answers in the runtime folder.
std::vector<holder::State> RunningHolders();
// The folder of a mount's holder; "" for other holders.
std::string MountOf(const holder::State& state);
// "the mount on FOLDER holds the link; `vantrel unmount FOLDER` ends it"
std::string MountEnds(const std::string& mountpoint);

}  // namespace vantrel
