// Bytes received from the device and not yet consumed by the engine.
#pragma once

#include <cstddef>
#include <cstdint>

namespace q417 {

class ReceiveBuffer {
 public:
  static constexpr int kSize = 1024;

  // Stores a chunk only when it fits whole (at most kSize - 1 bytes held); else drops it.
  // Returns whether it was stored.
  bool AppendReceived(const uint8_t* bytes, size_t n);
  int ReceivedCount() const { return rxWrite - rxRead; }
  const uint8_t* PeekReceived() const { return rxBuffer + rxRead; }
  int TakeReceived(uint8_t* destination, int n);
  // Room left after the last stored byte.
  int Room() const { return kSize - 1 - rxWrite; }
  void Clear() { rxRead = rxWrite = 0; }

 private:
  uint8_t rxBuffer[kSize] = {};
  int rxRead = 0;
  int rxWrite = 0;
};

}  // namespace q417
