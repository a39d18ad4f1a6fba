// The reader thread of one command: blocks in epoll_wait() on the port and on a wake-up
// descriptor, and hands every chunk it drains to the engine.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <thread>

#include "link/start_sleep.h"

namespace q417 {

class SerialPort;

class ReaderSink {
 public:
  virtual ~ReaderSink() = default;
  // Runs the engine on one chunk; returns whether the exchange is still active.
  virtual bool OnChunk(const uint8_t* bytes, size_t n) = 0;
  // The other end hung up: nothing more will ever arrive on this port.
  virtual void OnLineLost() = 0;
  virtual bool StillActive() = 0;
  // How many bytes would complete what the exchange waits for now (at least 1).
  virtual size_t BytesWanted() { return 1; }
  // The size of a block due next of which nothing has come; 0 when a control byte may come.
  virtual size_t BytesDue() { return 0; }
  // Last act of the thread, after it left its loop.
  virtual void OnReaderExit() = 0;
};

class ReaderThread {
 public:
  ReaderThread() = default;
  ~ReaderThread() { StopAndJoin(); }
  ReaderThread(const ReaderThread&) = delete;
  ReaderThread& operator=(const ReaderThread&) = delete;

  // False when the wake-up descriptor or the thread cannot be created.
  bool Start(SerialPort& port, ReaderSink& sink);
  // Wakes the thread and waits until it has left. Safe when none runs, and from any thread
  // but the reader itself.
  void StopAndJoin();
  bool Running() const { return m_thread.joinable(); }

 private:
  void Loop(SerialPort& port, ReaderSink& sink);
  enum class Drained {
    kNothing,  // no byte was there
    kSome,     // bytes went to the engine; the exchange goes on
    kLeave,    // the exchange is over or the line is gone
  };
  Drained DrainPort(SerialPort& port, ReaderSink& sink, bool hungUp);
  // False when the thread must leave.
  bool GatherRest(SerialPort& port, ReaderSink& sink);
  // False when the wake-up descriptor called the thread off.
  bool SleepOnWake(std::chrono::microseconds length);

  std::thread m_thread;
  StartSleep m_startSleep;  // the reader thread's own
  int m_wakeFd = -1;
  std::atomic<bool> m_running{false};
};

}  // namespace q417
