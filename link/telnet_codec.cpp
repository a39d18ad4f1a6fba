#include "link/telnet_codec.h"

#include <algorithm>

namespace q417::telnet {
namespace {

bool Wanted(uint8_t option) { return option == kBinary || option == kSuppressGoAhead; }

}  // namespace

void AppendEscaped(const uint8_t* data, size_t n, Bytes& wire) {
  wire.reserve(wire.size() + n + 8);
  for (size_t i = 0; i < n; ++i) {
    wire.push_back(data[i]);
    if (data[i] == IAC) wire.push_back(IAC);
  }
}

Bytes OptionCommand(uint8_t verb, uint8_t option) { return {IAC, verb, option}; }

Bytes ComPortCommand(uint8_t command, const Bytes& value) {
  Bytes wire = {IAC, SB, kComPort, command};
  AppendEscaped(value.data(), value.size(), wire);
  wire.push_back(IAC);
  wire.push_back(SE);
  return wire;
}

void Decoder::Feed(const uint8_t* wire, size_t n, Bytes& data, std::vector<Event>& events) {
  for (size_t i = 0; i < n; ++i) {
    const uint8_t b = wire[i];
    switch (m_state) {
      case State::kData:
        if (b == IAC) {
          m_state = State::kIac;
        } else {
          data.push_back(b);
        }
        break;
      case State::kIac:
        if (b == IAC) {
          data.push_back(IAC);  // an escaped 0xFF
          m_state = State::kData;
        } else if (b == WILL || b == WONT || b == DO || b == DONT) {
          m_verb = b;
          m_state = State::kOption;
        } else if (b == SB) {
          m_sub.clear();
          m_subTooLong = false;
          m_state = State::kSub;
        } else {
          m_state = State::kData;  // NOP, GA and the rest carry nothing for a serial line
        }
        break;
      case State::kOption:
        events.push_back({Event::Kind::kOption, m_verb, b, {}});
        m_state = State::kData;
        break;
      case State::kSub:
        if (b == IAC) {
          m_state = State::kSubIac;
        } else if (m_sub.size() < kMaxSubnegotiation) {
          m_sub.push_back(b);
        } else {
          m_subTooLong = true;
        }
        break;
      case State::kSubIac:
        if (b == IAC) {
          if (m_sub.size() < kMaxSubnegotiation) m_sub.push_back(IAC);
          m_state = State::kSub;
        } else {
          // IAC SE ends it; any other command inside one is a broken server: end it there too.
          if (!m_subTooLong && !m_sub.empty()) {
            events.push_back({Event::Kind::kSubnegotiation, SB, m_sub[0], Bytes(m_sub.begin() + 1, m_sub.end())});
          }
          m_state = State::kData;
        }
        break;
    }
  }
}

Bytes Negotiation::Opening() {
  Bytes wire;
  for (const Bytes& b :
       {OptionCommand(WILL, kBinary), OptionCommand(DO, kBinary), OptionCommand(WILL, kSuppressGoAhead),
        OptionCommand(DO, kSuppressGoAhead), OptionCommand(WILL, kComPort)})
    wire.insert(wire.end(), b.begin(), b.end());
  return wire;
}

Bytes Negotiation::OnOption(uint8_t verb, uint8_t option) {
  if (option == kComPort && (verb == DO || verb == DONT)) {
    // The server's answer to our WILL; answering it again would start a loop.
    m_comPort = verb == DO ? ComPort::kAccepted : ComPort::kRefused;
    return {};
  }
  // Our own requests: the server's agreement or refusal needs no answer (RFC 854 loop rule).
  if (Wanted(option)) return {};
  // Anything else is refused, once.
  if (verb == WILL || verb == DO) {
    if (m_remoteRefused[option]) return {};
    m_remoteRefused[option] = true;
    return OptionCommand(verb == WILL ? DONT : WONT, option);
  }
  return {};
}

}  // namespace q417::telnet
