// The emulated device's protocol: greeting, negotiation, requests and responses, with the
// fault knobs applied. No I/O and no clock of its own: the caller feeds received bytes and
// the time in milliseconds, and collects what the device sends as chunks with due times.
// Not thread-safe; DeviceServer serialises access.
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
#include "emulator/faults.h"
#include "emulator/operation_table.h"
#include "emulator/output_chunk.h"
#include "emulator/packet_collector.h"
#include "emulator/reply.h"

namespace vsim {

class Device {
 public:
  // How long a sent response waits for the PC's ACK, NAK or CAN (from the last byte on the
  // line either way) before the device stops waiting and may greet again.
  static constexpr int64_t kAnswerWaitMs = 2000;
  // Goes out before the ACK with Faults::strayBeforeAck.
  static constexpr uint8_t kStrayLetter = 'E';

  // Takes the negotiation answer from the environment now. The device's clock starts at 0.
  // Loads and fills the disk as the options say; SetupError() tells whether that worked.
  explicit Device(DeviceOptions options = {});

  // Why the disk could not be set up as asked (empty: it was). The device still answers.
  const std::string& SetupError() const { return m_setupError; }

  // Bytes from the PC, received at nowMs (never earlier than the last call's time).
  void Receive(const uint8_t* bytes, size_t count, int64_t nowMs);
  // Lets time pass: greetings, stalled packets, unanswered responses.
  void Tick(int64_t nowMs);
  // Output due at or before nowMs, oldest first. Due times never decrease.
  std::vector<OutputChunk> TakeDue(int64_t nowMs);
  // When Tick or TakeDue next has something to do; empty when only received bytes can wake it.
  std::optional<int64_t> NextEventMs() const;

  void SetFaults(const Faults& faults) { m_faults = faults; }
  const Faults& GetFaults() const { return m_faults; }
  const DeviceCounters& Counters() const { return m_counters; }
  DeviceState& State() { return m_state; }
  const DeviceState& State() const { return m_state; }
  OperationTable& Operations() { return m_operations; }

 private:
  enum class Phase {
    Idle,            // nothing outstanding
    AwaitingAnswer,  // a response is out; the PC's ACK, NAK or CAN is due
  };

  void SetUpDisk();
  void OnByte(uint8_t byte, int64_t nowMs);
  void Collect(uint8_t byte, int64_t nowMs);
  void OnAnswerByte(uint8_t byte, int64_t nowMs);
  void WatchForNegotiation(uint8_t byte, int64_t nowMs);
  void OnNegotiated(int64_t nowMs);
  void OnRequest(const std::vector<uint8_t>& packet, int64_t nowMs);
  Reply Carry(const Request& request);
  void TransmitResponse(int64_t dueMs);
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
  std::deque<OutputChunk> m_output;
  Phase m_phase = Phase::Idle;
  // The response as it was first sent (before any corruption), for resends.
  std::vector<uint8_t> m_response;
  AfterAck m_afterAck = AfterAck::Nothing;
  // The last bytes received outside packets while unlinked, oldest first.
  std::array<uint8_t, 3> m_recent{};
  size_t m_recentCount = 0;
  int64_t m_lastReceiveMs = 0;
  // Due time of the last byte sent (or that would have been sent when silent).
  int64_t m_lastSendMs = 0;
};

}  // namespace vsim
