// Runs a Device on its own thread behind a pseudo-terminal (or a given tty): reads what the
// PC sends, feeds the device with the time, writes the device's output when it falls due.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "emulator/device.h"
#include "emulator/device_counters.h"
#include "emulator/exclusive_flag_watch.h"
#include "emulator/faults.h"
#include "emulator/line_pacer.h"
#include "emulator/server_options.h"
#include "emulator/terminal.h"

namespace vsim {

class DeviceServer {
 public:
  // Output the line would not take for this long is dropped: nobody is reading.
  static constexpr int64_t kStuckOutputUs = 1'000'000;
  // A hung-up tty is looked at again after this pause instead of in a busy loop.
  static constexpr int64_t kHangupPauseUs = 200'000;

  explicit DeviceServer(ServerOptions options = {});
  ~DeviceServer();
  DeviceServer(const DeviceServer&) = delete;
  DeviceServer& operator=(const DeviceServer&) = delete;

  // Opens the line, publishes the link and starts the thread. False: Error() says why.
  bool Start();
  // Ends the thread, closes the line and withdraws the link. Safe to call twice.
  void Stop();
  // The device disappears: the thread ends and the pseudo-terminal's master is closed, so
  // the PC's end reads as hung up. The link stays until Stop().
  void Hangup();

  const std::string& Error() const { return m_error; }
  // The path the PC opens: the pseudo-terminal's slave, or the served tty.
  const std::string& SlavePath() const { return m_slavePath; }

  // Thread-safe with respect to the server thread.
  void SetFaults(const Faults& faults);
  Faults GetFaults();
  void UpdateFaults(const std::function<void(Faults&)>& change);
  DeviceCounters Counters();
  std::vector<uint8_t> ReceivedLog();
  // The device is switched off and on now (Device::PowerCycle).
  void PowerCycle();
  // Runs change on the device with the server thread held off.
  void WithDevice(const std::function<void(Device&)>& change);

 private:
  void Run();
  void EndThread();
  void Wake();
  void ReadLine();
  // Writes what the pacer and the line allow; false when the line would block.
  bool WritePending(int64_t nowUs);
  int64_t NowUs() const;

  ServerOptions m_options;
  std::mutex m_mutex;  // guards m_device
  Device m_device;
  LinePacer m_pacer;
  // The PC's bytes are taken no faster than the line would bring them; the rest waits in the
  // tty, so a paced upload runs at the line speed too.
  LinePacer m_inPacer;
  std::thread m_thread;
  std::atomic<bool> m_stopRequested{false};
  PseudoTerminal m_pty;
  // Server thread only while it runs.
  ExclusiveFlagWatch m_exclusive;
  int m_fd = -1;  // the line: the pty's master or the served tty
  int m_wakeFd = -1;
  std::string m_slavePath;
  std::string m_error;
  bool m_linkPublished = false;
  std::chrono::steady_clock::time_point m_epoch = std::chrono::steady_clock::now();
  // Server thread only.
  std::vector<uint8_t> m_pending;
  int64_t m_blockedSinceUs = -1;
  int64_t m_lineResumeUs = 0;
};

}  // namespace vsim
