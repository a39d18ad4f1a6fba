// Telnet as a serial port server speaks it (RFC 854/855, RFC 2217 COM-PORT-OPTION): IAC
// escaping of data both ways, option negotiation, and the port's control messages. Plain code
// on byte arrays; the network port feeds it whatever chunks the socket delivers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace q417::telnet {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;
constexpr uint8_t kBinary = 0, kSuppressGoAhead = 3, kComPort = 44;

// COM-PORT-OPTION commands from the client; the server answers each with the code + 100.
constexpr uint8_t kSetBaudRate = 1, kSetDataSize = 2, kSetParity = 3, kSetStopSize = 4, kSetControl = 5,
                  kNotifyModemState = 7, kSetModemStateMask = 11;
constexpr uint8_t kServerOffset = 100;
// Values of kSetControl.
constexpr uint8_t kNoFlowControl = 1, kHardwareFlowControl = 3, kDtrOn = 8, kDtrOff = 9, kAskRts = 10, kRtsOn = 11,
                  kRtsOff = 12;
constexpr uint8_t kParityNone = 1, kOneStopBit = 1;
// Bits of a modem-state report.
constexpr uint8_t kModemCts = 0x10, kModemDsr = 0x20, kModemRing = 0x40, kModemDcd = 0x80;

// Data as it goes on the wire: every 0xFF doubled.
void AppendEscaped(const uint8_t* data, size_t n, Bytes& wire);
// IAC verb option.
Bytes OptionCommand(uint8_t verb, uint8_t option);
// IAC SB COM-PORT-OPTION command value IAC SE, the value escaped.
Bytes ComPortCommand(uint8_t command, const Bytes& value);

struct Event {
  enum class Kind { kOption, kSubnegotiation } kind = Kind::kOption;
  uint8_t verb = 0;    // WILL, WONT, DO, DONT (kOption)
  uint8_t option = 0;  // the option, or the first byte of a subnegotiation
  Bytes value;         // a subnegotiation's bytes after its option, unescaped
};

// Splits the server's bytes into data and telnet commands; keeps its place across chunks, so
// an IAC at the end of one chunk and its second byte in the next are one thing.
class Decoder {
 public:
  // A subnegotiation longer than this is dropped whole (nothing we ask for is near it).
  static constexpr size_t kMaxSubnegotiation = 64;

  void Feed(const uint8_t* wire, size_t n, Bytes& data, std::vector<Event>& events);

 private:
  enum class State { kData, kIac, kOption, kSub, kSubIac };
  State m_state = State::kData;
  uint8_t m_verb = 0;
  Bytes m_sub;
  bool m_subTooLong = false;
};

// Which of our options the server took. We ask WILL/DO BINARY, WILL/DO SUPPRESS-GO-AHEAD and
// WILL COM-PORT-OPTION; everything else the server offers or asks for is refused.
class Negotiation {
 public:
  enum class ComPort { kPending, kAccepted, kRefused };

  // The requests that open the negotiation.
  Bytes Opening();
  // The answer to one option command of the server (may be empty).
  Bytes OnOption(uint8_t verb, uint8_t option);
  ComPort ComPortState() const { return m_comPort; }

 private:
  ComPort m_comPort = ComPort::kPending;
  bool m_remoteRefused[256] = {};  // a DONT/WONT already answered for this option
};

}  // namespace q417::telnet
