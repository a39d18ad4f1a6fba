/*
 * Appends at rxWrite and takes from rxRead; taking frees no room, only Clear does.
 */
#include "link/receive_buffer.h"

#include <algorithm>
#include <cstring>

namespace q417 {

bool ReceiveBuffer::AppendReceived(const uint8_t* bytes, size_t n) {
  if (n == 0 || n > static_cast<size_t>(Room())) return false;
  std::memcpy(rxBuffer + rxWrite, bytes, n);
  rxWrite += static_cast<int>(n);
  return true;
}

int ReceiveBuffer::TakeReceived(uint8_t* destination, int n) {
  const int m = std::clamp(n, 0, ReceivedCount());
  // With a null destination the bytes are skipped but still consumed.
  if (destination && m) std::memcpy(destination, rxBuffer + rxRead, m);
  rxRead += m;
  return m;
}

}  // namespace q417
