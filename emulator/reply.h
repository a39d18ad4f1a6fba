// What an operation handler answers: the response's status and payload, and what the device
// does once the PC has acknowledged the response.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "link/protocol.h"

namespace vsim {

// TAMRIX status numbers (DOS error numbers).
namespace status {
constexpr uint16_t kOk = 0;
constexpr uint16_t kInvalidFunction = 1;
constexpr uint16_t kFileNotFound = 2;
constexpr uint16_t kPathNotFound = 3;
constexpr uint16_t kAccessDenied = 5;
constexpr uint16_t kCurrentDirectory = 16;
}  // namespace status

enum class AfterAck {
  Nothing,  // the exchange is over
  Unlink,   // the PC ended the link: greet again
};

struct Reply {
  uint16_t status = status::kOk;
  // The bytes after the status; at most kMaxReplyPayload.
  std::vector<uint8_t> payload;
  AfterAck afterAck = AfterAck::Nothing;
};

// The largest response length field less the header and the status.
constexpr size_t kMaxReplyPayload = q417::kMaxResponseLength - q417::kMinResponseLength;

}  // namespace vsim
