/*
 * Splits request payloads into names and refuses malformed ones. Layout is checked before the
 * names' own limits, so a broken layout gives kInvalidData even when a name is also too long. The
 * output strings may have been filled although the status is not 0.
 */
#include "emulator/name_payload.h"

#include <algorithm>

#include "emulator/reply.h"
#include "link/packet.h"

namespace vsim {
namespace {

constexpr size_t kTwoNameHeaderSize = 4;

uint16_t CheckName(const std::string& name, size_t maxLength, bool allowEmpty) {
  if (name.empty() && !allowEmpty) return status::kPathNotFound;
  return name.size() > maxLength ? status::kPathNotFound : status::kOk;
}

// The NUL-terminated name of `length` bytes (NUL counted) at `at`.
uint16_t TakeTerminated(const std::vector<uint8_t>& payload, size_t at, size_t length, std::string& name) {
  const auto begin = payload.begin() + static_cast<long>(at);
  // end is the position of the last counted byte, the NUL. length must be at least 1 and lie
  // within the payload, which ReadTwoNames checks before calling.
  const auto end = begin + static_cast<long>(length) - 1;
  if (*end != 0 || std::find(begin, end, 0) != end) return status::kInvalidData;
  name.assign(begin, end);
  return status::kOk;
}

}  // namespace

uint16_t ReadOneName(const std::vector<uint8_t>& payload, size_t maxLength, bool allowEmpty, std::string& name) {
  if (std::find(payload.begin(), payload.end(), 0) != payload.end()) return status::kInvalidData;
  name.assign(payload.begin(), payload.end());
  return CheckName(name, maxLength, allowEmpty);
}

uint16_t ReadTwoNames(const std::vector<uint8_t>& payload, size_t maxLength, std::string& first, std::string& second) {
  if (payload.size() < kTwoNameHeaderSize) return status::kInvalidData;
  const size_t firstLength = q417::ReadU16(payload.data());
  const size_t secondLength = q417::ReadU16(payload.data() + 2);
  // A.TXT and B.TXT have lengths 6 and 6, so the payload must be 4 + 6 + 6 = 16 bytes, with the
  // names at 4 and 10. Extra bytes at the end are refused too.
  if (firstLength == 0 || secondLength == 0 || kTwoNameHeaderSize + firstLength + secondLength != payload.size()) {
    return status::kInvalidData;
  }
  if (const uint16_t s = TakeTerminated(payload, kTwoNameHeaderSize, firstLength, first)) return s;
  if (const uint16_t s = TakeTerminated(payload, kTwoNameHeaderSize + firstLength, secondLength, second)) return s;
  if (const uint16_t s = CheckName(first, maxLength, false)) return s;
  return CheckName(second, maxLength, false);
}

}  // namespace vsim
