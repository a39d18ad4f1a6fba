// The telnet side of a network port: data with 0xFF in it both ways, commands split anywhere
// across chunks, and what the option negotiation answers and refuses.
#include <gtest/gtest.h>

#include <vector>

#include "link/telnet_codec.h"

namespace q417::telnet {
namespace {

// Feeds hand-built telnet streams through the decoder and compares the plain data and events that
// come out, then checks the encoders and the option answers. The decoding tests share one helper
// that runs a fresh decoder over a stream cut at given offsets, so a command or escape split by a
// cut has to be carried from one Feed to the next. The negotiation test needs no decoder: it hands
// verb and option pairs straight to a Negotiation after its Opening.
struct Decoded {
  Bytes data;
  std::vector<Event> events;
};

// Cuts are offsets from the start of wire, ascending and no greater than its size, because end -
// from is unsigned. Cuts {3, 5} on 17 bytes feed chunks of 3, 2 and 12 bytes; equal cuts feed an
// empty chunk, and no cuts feed the whole stream at once.
Decoded DecodeInChunks(const Bytes& wire, const std::vector<size_t>& cuts) {
  Decoder decoder;
  Decoded out;
  size_t from = 0;
  std::vector<size_t> ends = cuts;
  ends.push_back(wire.size());
  for (size_t end : ends) {
    decoder.Feed(wire.data() + from, end - from, out.data, out.events);
    from = end;
  }
  return out;
}

TEST(TelnetCodec, DataWith0xFFSurvivesTheRoundTripCutAnywhere) {
  const Bytes data = {0x01, 0xFF, 0xFF, 0x02, 0xFF, 0xFA, 0xF0, 0xFF};
  Bytes wire;
  AppendEscaped(data.data(), data.size(), wire);
  // The four 0xFF among the eight bytes double, giving twelve. 0xFA and 0xF0 stay single, although
  // after a lone IAC they would begin and end a subnegotiation.
  EXPECT_EQ(wire, (Bytes{0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0xFF, 0xFF, 0xFA, 0xF0, 0xFF, 0xFF}));
  // Every place a chunk can end, including between the two bytes of an escaped 0xFF.
  for (size_t cut = 0; cut <= wire.size(); ++cut) {
    const Decoded d = DecodeInChunks(wire, {cut});
    EXPECT_EQ(d.data, data) << "cut at " << cut;
    EXPECT_TRUE(d.events.empty()) << "cut at " << cut;
  }
}

TEST(TelnetCodec, CommandsBetweenDataAreTakenOutWhereverTheChunksEnd) {
  // data, IAC DO BINARY, data, a modem-state report with an escaped 0xFF in it, data, IAC NOP
  const Bytes wire = {'a', IAC, DO, kBinary, 'b', IAC, SB, kComPort, 107, 0xFF, 0xFF, IAC, SE, 'c', IAC, 241, 'd'};
  // The second cut starts at the first, so the 17 bytes are tried with 171 pairs of cuts, empty
  // chunks among them.
  for (size_t first = 0; first <= wire.size(); ++first) {
    for (size_t second = first; second <= wire.size(); ++second) {
      const Decoded d = DecodeInChunks(wire, {first, second});
      ASSERT_EQ(d.data, (Bytes{'a', 'b', 'c', 'd'})) << first << "," << second;
      // NOP leaves the data but reports no event, hence two and not three. ASSERT stops here
      // before the indexing below could run past the end.
      ASSERT_EQ(d.events.size(), 2u) << first << "," << second;
      EXPECT_EQ(d.events[0].kind, Event::Kind::kOption);
      EXPECT_EQ(d.events[0].verb, DO);
      EXPECT_EQ(d.events[0].option, kBinary);
      EXPECT_EQ(d.events[1].kind, Event::Kind::kSubnegotiation);
      EXPECT_EQ(d.events[1].option, kComPort);
      // The value excludes the option byte and the closing IAC SE, and its doubled 0xFF is one
      // byte again.
      EXPECT_EQ(d.events[1].value, (Bytes{107, 0xFF}));
    }
  }
}

TEST(TelnetCodec, EveryOptionVerbIsTakenOutOfTheDataWhereverTheChunksEnd) {
  // The option is ACK's value: one that leaked would reach the engine as the device's ACK.
  constexpr uint8_t kOption = 0x06;
  const struct {
    const char* name;
    uint8_t verb;
  } verbs[] = {{"WILL", WILL}, {"WONT", WONT}, {"DO", DO}, {"DONT", DONT}};
  for (const auto& v : verbs) {
    const Bytes wire = {'a', IAC, v.verb, kOption, 'b'};
    for (size_t first = 0; first <= wire.size(); ++first) {
      for (size_t second = first; second <= wire.size(); ++second) {
        const Decoded d = DecodeInChunks(wire, {first, second});
        EXPECT_EQ(d.data, (Bytes{'a', 'b'})) << v.name << " cut at " << first << "," << second;
        ASSERT_EQ(d.events.size(), 1u) << v.name << " cut at " << first << "," << second;
        EXPECT_EQ(d.events[0].kind, Event::Kind::kOption) << v.name;
        EXPECT_EQ(d.events[0].verb, v.verb) << v.name;
        EXPECT_EQ(d.events[0].option, kOption) << v.name;
      }
    }
  }
}

TEST(TelnetCodec, AnOverlongSubnegotiationIsDroppedAndDataGoesOn) {
  Bytes wire = {IAC, SB, kComPort};
  // Ten bytes past the limit overflow the buffer whether or not the option byte counts towards it.
  // The decoder still has to recognise IAC SE while dropping, or the 'z' would be lost too.
  wire.insert(wire.end(), Decoder::kMaxSubnegotiation + 10, 'x');
  wire.insert(wire.end(), {IAC, SE, 'z'});
  const Decoded d = DecodeInChunks(wire, {});
  EXPECT_TRUE(d.events.empty());
  EXPECT_EQ(d.data, Bytes{'z'});
}

TEST(TelnetCodec, ComPortCommandsEscapeTheirValue) {
  // 38400 baud is 0x9600, sent as four bytes with the highest first.
  EXPECT_EQ(ComPortCommand(kSetBaudRate, {0x00, 0x00, 0x96, 0x00}),
            (Bytes{IAC, SB, kComPort, kSetBaudRate, 0x00, 0x00, 0x96, 0x00, IAC, SE}));
  EXPECT_EQ(ComPortCommand(kSetModemStateMask, {0xFF}), (Bytes{IAC, SB, kComPort, 11, 0xFF, 0xFF, IAC, SE}));
  EXPECT_EQ(ComPortCommand(kNotifyModemState, {}), (Bytes{IAC, SB, kComPort, 7, IAC, SE}));
}

TEST(TelnetNegotiation, AnswersAndRefusals) {
  struct Case {
    const char* what;
    uint8_t verb, option;
    Bytes reply;
    Negotiation::ComPort comPort;
  } cases[] = {
      {"the server takes the COM-PORT-OPTION", DO, kComPort, {}, Negotiation::ComPort::kAccepted},
      {"the server refuses it", DONT, kComPort, {}, Negotiation::ComPort::kRefused},
      {"agreement to binary needs no answer", WILL, kBinary, {}, Negotiation::ComPort::kPending},
      {"refusal of binary needs no answer", WONT, kBinary, {}, Negotiation::ComPort::kPending},
      {"an offer to echo is refused", WILL, 1, {IAC, DONT, 1}, Negotiation::ComPort::kPending},
      {"a request for terminal type is refused", DO, 24, {IAC, WONT, 24}, Negotiation::ComPort::kPending},
      {"a refusal of something we never asked for is not answered", DONT, 24, {}, Negotiation::ComPort::kPending},
  };
  for (const Case& c : cases) {
    // A new object for each row, since the COM port state and the refusals already sent outlast a
    // call.
    Negotiation n;
    n.Opening();
    EXPECT_EQ(n.OnOption(c.verb, c.option), c.reply) << c.what;
    EXPECT_EQ(n.ComPortState(), c.comPort) << c.what;
  }
  Negotiation n;
  EXPECT_EQ(n.Opening(), (Bytes{IAC, WILL, kBinary, IAC, DO, kBinary, IAC, WILL, kSuppressGoAhead, IAC, DO,
                                kSuppressGoAhead, IAC, WILL, kComPort}));
  // The same offer again is not refused twice, so two ends cannot loop on it.
  EXPECT_EQ(n.OnOption(WILL, 1), (Bytes{IAC, DONT, 1}));
  EXPECT_EQ(n.OnOption(WILL, 1), Bytes{});
}

}  // namespace
}  // namespace q417::telnet
