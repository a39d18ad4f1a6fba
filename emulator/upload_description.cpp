/*
 * Unpacks an upload request's payload into its fields, running every check before the first field
 * is written, so a refused payload leaves the caller's description as it was.
 */
#include "emulator/upload_description.h"

#include <algorithm>

#include "emulator/reply.h"
#include "link/packet.h"
#include "link/payloads.h"

namespace vsim {
namespace {

constexpr size_t kLengthSize = 2;
// Size, time, date, attributes.
constexpr size_t kPropertiesSize = 4 + 2 + 2 + 1;

}  // namespace

uint16_t ReadUploadDescription(const std::vector<uint8_t>& payload, UploadDescription& description) {
  if (payload.size() < kLengthSize + kPropertiesSize) return status::kInvalidData;
  const size_t n = q417::ReadU16(payload.data());
  // The lengths must match exactly, so trailing bytes are refused too: a 5-byte name needs a
  // payload of 2 + 5 + 9 = 16 bytes.
  if (kLengthSize + n + kPropertiesSize != payload.size()) return status::kInvalidData;
  const auto name = payload.begin() + kLengthSize;
  if (std::find(name, name + static_cast<long>(n), 0) != name + static_cast<long>(n)) return status::kInvalidData;
  if (n == 0 || n > q417::kMaxUploadNameLength) return status::kPathNotFound;
  const uint8_t* p = payload.data() + kLengthSize + n;
  description.name.assign(name, name + static_cast<long>(n));
  description.size = static_cast<int32_t>(q417::ReadU32(p));
  description.time = q417::ReadU16(p + 4);
  description.date = q417::ReadU16(p + 6);
  description.attributes = p[8];
  return status::kOk;
}

}  // namespace vsim
