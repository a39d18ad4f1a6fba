// The telnet decoder of the network port: whatever a server sends, in whatever chunks the
// socket cuts it into, gives the same data and commands; our own escaped data comes back as
// it was; the answers to the server's options stay short.
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "link/telnet_codec.h"

namespace {

using q417::telnet::Bytes;
using q417::telnet::Event;

bool SameEvents(const std::vector<Event>& a, const std::vector<Event>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].kind != b[i].kind || a[i].verb != b[i].verb || a[i].option != b[i].option || a[i].value != b[i].value)
      return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The first byte cuts the rest into chunks of 1 to 16 bytes.
  const size_t step = 1 + data[0] % 16;
  const uint8_t* wire = data + 1;
  const size_t n = size - 1;

  Bytes whole, pieces;
  std::vector<Event> wholeEvents, pieceEvents;
  q417::telnet::Decoder().Feed(wire, n, whole, wholeEvents);
  q417::telnet::Decoder chunked;
  for (size_t at = 0; at < n; at += step) chunked.Feed(wire + at, std::min(step, n - at), pieces, pieceEvents);
  FUZZ_CHECK(whole == pieces);
  FUZZ_CHECK(SameEvents(wholeEvents, pieceEvents));
  FUZZ_CHECK(whole.size() <= n);

  q417::telnet::Negotiation negotiation;
  (void)negotiation.Opening();
  for (const Event& e : wholeEvents) {
    if (e.kind == Event::Kind::kSubnegotiation) {
      FUZZ_CHECK(e.value.size() <= q417::telnet::Decoder::kMaxSubnegotiation);
      continue;
    }
    FUZZ_CHECK(negotiation.OnOption(e.verb, e.option).size() <= 3);
  }

  Bytes escaped, back;
  std::vector<Event> none;
  q417::telnet::AppendEscaped(wire, n, escaped);
  q417::telnet::Decoder().Feed(escaped.data(), escaped.size(), back, none);
  FUZZ_CHECK(back == Bytes(wire, wire + n));
  FUZZ_CHECK(none.empty());
  return 0;
}
