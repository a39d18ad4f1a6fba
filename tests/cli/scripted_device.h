// A device on a pseudo-terminal that answers as a test scripts it, for answers the emulator
// never gives: names with control characters, entry counts no response holds. While unlinked
// it greets; it takes the negotiation answer, acknowledges every intact request and sends the
// response the script makes for it. It answers an end request itself and greets again.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "emulator/terminal.h"
#include "common/dir_entry.h"

namespace vantrel::testing {

struct ScriptedRequest {
  uint8_t op = 0;
  uint8_t sub = 0;
  std::vector<uint8_t> payload;
};

class ScriptedDevice {
 public:
  // The whole response packet for a request (see Response); empty: no answer.
  using Script = std::function<std::vector<uint8_t>(const ScriptedRequest&)>;

  explicit ScriptedDevice(Script script);
  ~ScriptedDevice();
  ScriptedDevice(const ScriptedDevice&) = delete;
  ScriptedDevice& operator=(const ScriptedDevice&) = delete;

  // Opens the pseudo-terminal and starts answering; false with *error.
  bool Start(std::string* error);
  const std::string& SlavePath() const { return m_pty.slavePath; }
  // Intact requests of op received so far.
  int Requests(uint8_t op) const { return m_requests[op]; }

 private:
  enum class State { kUnlinked, kIdle, kAwaitingVerdict };

  void Run();
  void Take(uint8_t byte);
  void TakeRequestByte(uint8_t byte);
  void Answer(const ScriptedRequest& request);
  void Write(const std::vector<uint8_t>& bytes);

  Script m_script;
  vsim::PseudoTerminal m_pty;
  std::thread m_thread;
  std::atomic<bool> m_stop{false};
  std::array<std::atomic<int>, 256> m_requests{};
  // Device thread only.
  State m_state = State::kUnlinked;
  std::vector<uint8_t> m_packet;
  std::vector<uint8_t> m_lastResponse;
  std::vector<uint8_t> m_answerWindow;
};

// A response packet: op, sub, length, 16-bit status, body (from offset 6), checksum.
std::vector<uint8_t> Response(uint8_t op, uint8_t sub, uint16_t status, const std::vector<uint8_t>& body = {});
// A directory page that claims `claimed` entries and holds `entries`.
std::vector<uint8_t> DirectoryPage(uint16_t claimed, const std::vector<q417::DirEntry>& entries,
                                   uint32_t freeBytes = 100000);
// One entry; name holds at most 12 bytes.
q417::DirEntry Entry(std::string_view name, uint8_t attributes = 0x20, uint32_t size = 0, uint16_t date = 0x5A92,
                     uint16_t time = 0x6000);

}  // namespace vantrel::testing
