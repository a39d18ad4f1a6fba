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
  Exchange(CommandState& state, LinkPort& port, ProgressSink* progress = nullptr)
      : m_state(state), m_port(port), m_progress(progress) {}

  void ResetExchange();
  // One chunk from the reader thread: store it, then run the engine on what is buffered.
  void Receive(const uint8_t* bytes, size_t n);
  void OnReceive();
  // How many more bytes would complete the response or block that has begun; 1 when nothing
  // has begun, when a control byte is awaited, or when the length cannot be told.
  size_t BytesWanted() const;
  // The size of a block the device sends next while nothing of it has come (a download with
  // more of the file to come); 0 when what comes next may as well be a control byte alone.
  size_t BytesDue() const;

  void DiscardInput();
  void SendPacket(const uint8_t* request, int length);
  void ResendLastPacket();
  void SendAck();
  // -1 after the tenth failure (CAN sent, command over), else 0 with NAK sent.
  int NakOrGiveUp();
  void AbortExchange();
  void FinishExchange();
  // ACK once more for a block that came again; gives up after the tenth try.
  void AckAgain();
  void SendEot();

 private:
  // Every byte to the device goes through these: they start a new count of unanswered bytes.
  void Write(const uint8_t* bytes, size_t n);
  void WriteByte(uint8_t byte) { Write(&byte, 1); }
  // The engine's own armings. While a cancel is pending they never put its expiry off.
  void Arm(int seconds);
  void Disarm();
  // More bytes came since our last transmission than any answer holds: CAN, -1 (or -3).
  void GiveUpOnBabble();

  bool WaitGreeting();
  bool WaitAnswerAck();
  bool WaitRequestAck();
  // Drops what came instead of a request's acknowledgement (first, already taken, and the
  // buffered rest; crBefore: the noise dropped before ended in CR). True when it completed
  // a greeting line's CR LF.
  bool DropNoise(bool crBefore, uint8_t first);
  void ParseResponse();
  void HandleResponse(const uint8_t* response, int length);
  void HandleDirectoryPage(const uint8_t* response, int length);
  void HandleCheckDiskStep(const uint8_t* response, int length);

  // Block transfers (block_transfer.cpp).
  void StartDownload(const uint8_t* response, int length);
  void StartUpload();
  void StartSysFileWrite();
  bool WaitStartNak();
  // EOT once the last data block is out (again after a NAK of the EOT); false before.
  bool SendEotAfterLastBlock();
  // True once the next block or EOT is out; false after a read error broke the exchange off.
  bool SendFileBlock();
  void SendSysFileBlock();
  // What the device's answer to a sent block or EOT calls for.
  enum class AckStep {
    kSendNext,       // the next block, or EOT (again, after a NAK of the EOT)
    kTransferDone,   // the ACK answered EOT
    kNothingToSend,  // a resend is out, or the exchange is over
  };
  AckStep WaitBlockAck();
  // What the bytes received during a download did.
  enum class ReceiveStep {
    kBlockStored,   // the expected block went to the file; the next one is due
    kTransferOver,  // EOT after the whole file, or the device's CAN
    kNoBlock,       // incomplete, repeated or bad, or the exchange was broken off
  };
  ReceiveStep ReceiveBlock();
  // True for the expected block; otherwise it has been answered (NAK, ACK again or CAN).
  bool CheckBlockNumber(uint8_t number, uint8_t complement);
  void SendBlock(const uint8_t* data, size_t n);
  void StepProgress(int32_t blockNumber, int32_t size);

  CommandState& m_state;
  LinkPort& m_port;
  ProgressSink* m_progress;
};

}  // namespace q417
