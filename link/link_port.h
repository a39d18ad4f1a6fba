// What the exchange engine needs of the open port. The serial driver implements it;
// unit tests put a recording fake in its place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace q417 {

class LinkPort {
 public:
  virtual ~LinkPort() = default;
  // Sends bytes; never discards bytes written before. The outcome is not reported: the
  // protocol's time-outs and resends make lost bytes good.
  virtual void WritePort(const uint8_t* bytes, size_t count) = 0;
  // The write of a 132-byte transfer block.
  virtual void WriteBlock(const uint8_t* bytes, size_t count) = 0;
  // Drops what the driver has received and not yet delivered.
  virtual void PurgeInput() = 0;
  // Once a read has said the line is gone: what went, in a line; empty when it cannot tell.
  virtual std::string LineLossCause() const { return {}; }

  void WritePortByte(uint8_t byte) { WritePort(&byte, 1); }
};

}  // namespace q417
