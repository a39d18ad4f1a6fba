// How long the engine waits for the device, how often it tries again, and how much it takes
// from a device that does not keep to the protocol.
#pragma once

namespace q417 {

constexpr int kAckWaitSeconds = 2;         // the acknowledgement of a request
constexpr int kPartialWaitSeconds = 1;     // the rest of a response or block that has begun
constexpr int kBlockWaitSeconds = 10;      // a transfer block or its answer
constexpr int kStartRequestSeconds = 60;   // the device's request for the first block
constexpr int kNegotiationAckSeconds = 5;  // armed after the greeting; no watchdog runs then
constexpr int kCancelWaitSeconds = 2;      // a pending cancel is carried out within this
constexpr int kMaxRequestResends = 5;      // a request goes out at most six times
constexpr int kMaxRetries = 9;             // the tenth failure of a response or block ends it

// Bytes the device may send after our last transmission without them making a response or a
// block: four receive buffers. The longest answer is one 521-byte response; a device that
// streams more than this is babbling and the exchange fails with -1 (CAN sent).
constexpr int kMaxUnansweredBytes = 4096;

// Entries one listing may report in all. Counts come from the device; a device that sends
// full pages for ever would otherwise keep a listing going without end.
constexpr int kMaxListingEntries = 65535;

}  // namespace q417
