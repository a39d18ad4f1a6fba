// Drives a vsim::Device with explicit times and collects what it sends.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "emulator/device.h"
#include "link/packet.h"
#include "link/protocol.h"

namespace vsim::test {

using Bytes = std::vector<uint8_t>;

inline Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

inline Bytes Cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Output with its due time, for tests that check timing.
struct Timed {
  int64_t t = 0;
  Bytes bytes;
  bool operator==(const Timed&) const = default;
};

inline void PrintTo(const Timed& timed, std::ostream* os) {
  *os << "@" << timed.t << " " << testing::PrintToString(timed.bytes);
}

// Faults with one change, for tables of cases.
inline Faults With(void (*set)(Faults&)) {
  Faults faults;
  set(faults);
  return faults;
}

// Version bytes that differ from the default, so a test sees they come from the options.
inline DeviceOptions TestVersion() {
  DeviceOptions options;
  options.version = {0x01, 0x05, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60};
  return options;
}

inline Bytes Answer() {
  const auto answer = q417::NegoAnswer();
  return Bytes(answer.begin(), answer.end());
}

class DeviceHarness {
 public:
  explicit DeviceHarness(DeviceOptions options = {}) : device(std::move(options)) {}

  // Bytes from the PC at t; returns everything the device has sent by t.
  Bytes Feed(const Bytes& bytes, int64_t t) {
    device.Receive(bytes.data(), bytes.size(), t);
    return Due(t);
  }
  // Lets time run to t; returns what the device sent by then.
  Bytes Due(int64_t t) {
    Bytes out;
    for (const OutputChunk& chunk : Chunks(t)) out = Cat(out, chunk.bytes);
    return out;
  }
  std::vector<OutputChunk> Chunks(int64_t t) {
    device.Tick(t);
    return device.TakeDue(t);
  }
  std::vector<Timed> Timeline(int64_t t) {
    std::vector<Timed> out;
    for (OutputChunk& chunk : Chunks(t)) out.push_back({chunk.dueMs, std::move(chunk.bytes)});
    return out;
  }
  // Negotiates at t (expects the plain ACK).
  bool Link(int64_t t) { return Feed(Answer(), t) == Bytes{q417::ACK}; }

  Device device;
};

}  // namespace vsim::test
