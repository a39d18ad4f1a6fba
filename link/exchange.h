// The exchange engine: turns received bytes into the progress of one command. Event-driven
// and never waits; every call runs with CommandState::lock held by the caller.
#pragma once

#include <cstddef>
#include <cstdint>

#include "link/command_state.h"
#include "link/link_port.h"

namespace q417 {

class Exchange {
 public:
  Exchange(CommandState& state, LinkPort& port) : m_state(state), m_port(port) {}

  void ResetExchange();
  // One chunk from the reader thread: store it, then run the engine on what is buffered.
  void Receive(const uint8_t* bytes, size_t n);
  void OnReceive();

  void DiscardInput();
  void SendPacket(const uint8_t* request, int length);
  void ResendLastPacket();
  void SendAck();
  // -1 after the tenth failure (CAN sent, command over), else 0 with NAK sent.
  int NakOrGiveUp();
  void AbortExchange();
  void FinishExchange();

 private:
  bool WaitGreeting();
  bool WaitAnswerAck();
  bool WaitRequestAck();
  void ParseResponse();
  void HandleResponse(const uint8_t* response, int length);
  void HandleDirectoryPage(const uint8_t* response, int length);
  void HandleCheckDiskStep(const uint8_t* response, int length);

  CommandState& m_state;
  LinkPort& m_port;
};

}  // namespace q417
