// The emulated device's protocol: greeting, negotiation, requests and responses, the block
// transfers that follow some responses, with the fault knobs applied. No I/O and no clock of
// its own: the caller feeds received bytes and the time in milliseconds, and collects what the
// device sends as chunks with due times. Not thread-safe; DeviceServer serialises access.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "emulator/device_counters.h"
#include "emulator/device_options.h"
#include "emulator/device_state.h"
#include "emulator/download_sender.h"
#include "emulator/faults.h"
#include "emulator/operation_table.h"
#include "emulator/output_chunk.h"
#include "emulator/packet_collector.h"
#include "emulator/reply.h"
#include "emulator/transfer_plan.h"
#include "emulator/transfer_step.h"
#include "emulator/upload_receiver.h"

namespace vsim {

class Device {
 public:
  // How long a sent response waits for the PC's ACK, NAK or CAN (from the last byte on the
  // line either way) before the device stops waiting and may greet again.
  static constexpr int64_t kAnswerWaitMs = 2000;
  // A transfer the PC has not answered for this long (from its last answer or the device's
  // last byte out, whichever is later; line noise is no answer) is abandoned, nothing stored.
  // The PC itself repeats a block or its NAK after 10 s on a half-second tick: giving up at
  // 10 s would drop transfers it is about to save.
  static constexpr int64_t kTransferSilenceMs = 11000;
  // Goes out before the ACK with Faults::strayBeforeAck.
  static constexpr uint8_t kStrayLetter = 'E';
  // Faults::babble: this many 0x00 bytes every kBabbleGapMs.
  static constexpr size_t kBabbleChunk = 64;
  static constexpr int64_t kBabbleGapMs = 10;

  // Takes the negotiation answer from the environment now. Device time starts at 0 ms; the
  // calendar clock at the options' start or the host's local time. Loads and fills the disk
  // and loads the system file as the options say; SetupError() tells whether that worked.
  explicit Device(DeviceOptions options = {});
  // The disk's clock refers to this device's state.
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  // Why the disk or the system file could not be set up as asked (empty: they were). The
  // device still answers.
  const std::string& SetupError() const { return m_setupError; }

  // Bytes from the PC, received at nowMs (never earlier than the last call's time).
  void Receive(const uint8_t* bytes, size_t count, int64_t nowMs);
  // Lets time pass: greetings, stalled packets and blocks, unanswered responses and transfers.
  void Tick(int64_t nowMs);
  // Switched off and on at nowMs: the link, the exchange or transfer under way and the output
  // not yet sent are gone (the disk keeps its files). Until the PC negotiates again the device
  // greets and leaves requests unanswered, as a freshly started unit does on a link the PC
  // believes is up.
  void PowerCycle(int64_t nowMs);
  // Output due at or before nowMs, oldest first. Due times never decrease.
  std::vector<OutputChunk> TakeDue(int64_t nowMs);
  // When Tick or TakeDue next has something to do; empty when only received bytes can wake it.
  std::optional<int64_t> NextEventMs() const;
  // The speed the line carries the output at (0: at once), so that waits for the PC start
  // when the device's last byte is out. The output itself is paced by whoever sends it.
  void SetLinePace(int baud);
  // A block transfer is under way.
  bool Transferring() const { return m_phase == Phase::kSending || m_phase == Phase::kReceiving; }

  void SetFaults(const Faults& faults) { m_faults = faults; }
  const Faults& GetFaults() const { return m_faults; }
  const DeviceCounters& Counters() const { return m_counters; }
  DeviceState& State() { return m_state; }
  const DeviceState& State() const { return m_state; }
  OperationTable& Operations() { return m_operations; }

 private:
  enum class Phase {
    kIdle,            // nothing outstanding
    kAwaitingAnswer,  // a response is out; the PC's ACK, NAK or CAN is due
    kSending,         // a download: m_sender has every byte from the PC
    kReceiving,       // an upload or system-file write: m_receiver has every byte from the PC
  };

  void SetUpDisk();
  void SetUpSystemFile();
  void OnByte(uint8_t byte, int64_t nowMs);
  void Collect(uint8_t byte, int64_t nowMs);
  void OnAnswerByte(uint8_t byte, int64_t nowMs);
  void WatchForNegotiation(uint8_t byte, int64_t nowMs);
  void OnNegotiated(int64_t nowMs);
  void OnRequest(const std::vector<uint8_t>& packet, int64_t nowMs);
  Reply Carry(const Request& request);
  void TransmitResponse(int64_t dueMs);
  void StartTransfer(int64_t nowMs);
  void OnTransferByte(uint8_t byte, int64_t nowMs);
  // A byte from the PC during a transfer: for the transfer, or for a request that a PC which
  // gave up on the transfer sends (the transfer is then abandoned and the request served).
  void OnTransferInput(uint8_t byte, int64_t nowMs);
  // Hands the first n withheld bytes to the transfer after all, in order.
  void ReleaseWithheld(size_t n, int64_t nowMs);
  bool TransferMuted() const;
  void Apply(TransferStep step, int64_t nowMs);
  // Stores what an upload or system-file write brought; false when the disk refuses it.
  bool Commit();
  void EndTransfer(TransferEnd end);
  int64_t TransferDeadlineMs() const;
  int64_t LineMs(size_t bytes) const;
  void Send(std::vector<uint8_t> bytes, int64_t dueMs);
  void LogReceived(const uint8_t* bytes, size_t count);

  int64_t QuietSinceMs() const;
  bool MayGreet() const;

  DeviceOptions m_options;
  std::string m_setupError;
  std::array<uint8_t, 3> m_answer{};
  DeviceState m_state;
  OperationTable m_operations = OperationTable::Standard();
  Faults m_faults;
  DeviceCounters m_counters;
  PacketCollector m_collector;
  // A PC that gave up on a transfer (it timed out, or it died and another took the line) sends
  // requests again; they are collected here beside the transfer, which takes every byte too.
  PacketCollector m_transferCollector;
  // An upload's bytes that m_transferCollector holds and the transfer has not seen yet: a
  // request's length byte 4 would be EOT to it.
  std::vector<uint8_t> m_withheld;
  // Set by PowerCycle: requests go unanswered until the next negotiation.
  bool m_awaitingNegotiation = false;
  // When the next chunk of Faults::babble goes out; empty while the device does not babble.
  std::optional<int64_t> m_babbleDueMs;
  std::deque<OutputChunk> m_output;
  Phase m_phase = Phase::kIdle;
  // The response as it was first sent (before any corruption), for resends.
  std::vector<uint8_t> m_response;
  AfterAck m_afterAck = AfterAck::kNothing;
  TransferPlan m_plan;
  std::optional<DownloadSender> m_sender;
  std::optional<UploadReceiver> m_receiver;
  // When the PC last gave the transfer an answer it understood.
  int64_t m_transferHeardMs = 0;
  // The last bytes received outside packets while unlinked, oldest first.
  std::array<uint8_t, 3> m_recent{};
  size_t m_recentCount = 0;
  int64_t m_lastReceiveMs = 0;
  // Due time of the last chunk sent (or that would have been sent when silent).
  int64_t m_lastDueMs = 0;
  // When the last byte sent is out on the line at the pace of SetLinePace.
  int64_t m_lineFreeMs = 0;
  int64_t m_byteUs = 0;
};

}  // namespace vsim
