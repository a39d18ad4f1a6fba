// How long the engine waits for the device, and how often it tries again.
#pragma once

namespace q417 {

constexpr int kAckWaitSeconds = 2;         // the acknowledgement of a request
constexpr int kPartialWaitSeconds = 1;     // the rest of a response or block that has begun
constexpr int kBlockWaitSeconds = 10;      // a transfer block or its answer
constexpr int kStartRequestSeconds = 60;   // the device's request for the first block
constexpr int kNegotiationAckSeconds = 5;  // armed after the greeting; no watchdog runs then
constexpr int kMaxRequestResends = 5;      // a request goes out at most six times
constexpr int kMaxRetries = 9;             // the tenth failure of a response or block ends it

}  // namespace q417
