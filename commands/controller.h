// The controller of one command: starts the link and the exchange, runs the watchdog, the
// time limit and cancel, and decides with the reader thread which of the two ends the
// dialog. Plain C++: the dialog and the port are reached through ControllerHost and
// LinkControl.
#pragma once

#include <cstdint>

#include "commands/command_request.h"
#include "commands/controller_host.h"
#include "link/command_state.h"
#include "link/exchange.h"
#include "link/reader_thread.h"

namespace q417 {

class Controller : public ReaderSink, public ProgressSink {
 public:
  Controller(CommandState& state, LinkControl& link, ControllerHost& host);

  // The dialog's initialisation.
  void Start(const CommandRequest& request);
  // A timer message: the watchdog tick, then, for TIMER_LIMIT, the time limit.
  void OnTimer(int id);
  // The cancel button or the dialog's close command.
  void OnCancel();
  // After the modal run has ended: stops the reader and closes the port for the end command.
  void Finish();

  // Reader thread side.
  bool OnChunk(const uint8_t* bytes, size_t n) override;
  void OnLineLost() override;
  bool StillActive() override;
  size_t BytesWanted() override;
  size_t BytesDue() override;
  void OnReaderExit() override;

  // Engine side, under the lock: moves the bar for ViewMode -1 without waiting for it.
  void BlockDone(int32_t blockNumber, int32_t size) override;

  // ViewMode after the raise of 1 to 2 (1 stays for the end command).
  static int32_t EffectiveViewMode(int32_t viewMode, uint8_t op);

 private:
  void WatchdogTick();
  void TimeLimit();
  void EndCommand();
  void EndByController();
  // Ends the command when a step on this thread has finished the exchange without ending it.
  void EndIfStoppedHere();

  CommandState& m_state;
  LinkControl& m_link;
  ControllerHost& m_host;
  Exchange m_exchange;
};

}  // namespace q417
