// What the controller needs of the progress dialog and of the serial driver. The Qt dialog
// and the headless loop implement the first, the process's link driver the second; unit
// tests put fakes in their place.
#pragma once

#include <cstdint>

namespace q417 {

class LinkPort;
struct CommandRequest;
class ReaderSink;

enum TimerId : int {
  TIMER_WATCHDOG = 1,  // every 500 ms while a request, response or block is awaited
  TIMER_LIMIT = 2,     // after ViewMode seconds: the time limit of the whole command
};

constexpr int kWatchdogPeriodMs = 500;

class ControllerHost {
 public:
  virtual ~ControllerHost() = default;
  virtual void StartTimer(int id, int periodMs) = 0;
  virtual void StopTimer(int id) = 0;
  // Ends the modal run; called on the controller's thread.
  virtual void EndDialog() = 0;
  // Ends the modal run from another thread (stopping both timers on the dialog's own
  // thread); must never wait for the dialog.
  virtual void PostEnd() = 0;
  // Shows the dialog without activating it: minimised for ViewMode 0 and above.
  virtual void ShowDialog(bool minimised) = 0;
  virtual bool DialogEnabled() = 0;
  virtual void EnableDialog() = 0;
  virtual void EnableCancel() = 0;
  // Set-up and texts of the presentation for the command (clip, bar, text lines); called once
  // at the start with the ViewMode in force. Only ViewMode -1 and -2 show anything.
  virtual void Present(const CommandRequest&, int32_t /*viewMode*/) {}
  // The cancel texts, for ViewMode -1 and -2.
  virtual void ShowCancelText() {}
  // Moves the progress bar to `steps` (0 to 33). Called from the reader thread: must hand the
  // move to the dialog's thread and never wait for it.
  virtual void PostProgress(int /*steps*/) {}
};

class LinkControl {
 public:
  virtual ~LinkControl() = default;
  virtual void ConfigurePort(int32_t port, int32_t baudCode) = 0;
  // ownPortHandle differs from the published portHandle.
  virtual bool OtherProcessOwnsPort() = 0;
  // Opens the port when it is closed and op is negotiate or end, then starts the reader.
  // False when no port is open afterwards or the reader cannot start (the port is closed).
  virtual bool StartLink(uint8_t op, ReaderSink& sink) = 0;
  // Stops the reader; closes the port when currentOp is end.
  virtual void StopLink(uint8_t currentOp) = 0;
  // After StopLink: drops what the device still sends of an exchange that was broken off.
  virtual void DrainStaleInput() {}
  virtual LinkPort& Port() = 0;
};

}  // namespace q417
