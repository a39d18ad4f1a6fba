/*
 * Formats a run of bytes as one line of upper-case hex.
 */
#include "emulator/byte_trace.h"

namespace vsim {

std::string FormatTrace(TraceDirection direction, const uint8_t* bytes, size_t count) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string line = direction == TraceDirection::kFromPc ? "pc>" : "dev>";
  // Three characters per byte plus the newline: "dev>" with one byte takes 4 + 3 + 1 = 8.
  line.reserve(line.size() + 3 * count + 1);
  for (size_t i = 0; i < count; ++i) {
    line += ' ';
    line += kHex[bytes[i] >> 4];
    line += kHex[bytes[i] & 0x0F];
  }
  line += '\n';
  return line;
}

}  // namespace vsim
