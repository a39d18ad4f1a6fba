/*
 * Finds a name inside a request's payload and returns it as a view into the packet, so the packet
 * must outlive the result.
 */
#include "commands/request_name.h"

#include <algorithm>

namespace q417 {
namespace {

constexpr int kTwoNameHeader = 4;  // L1, L2
constexpr int kUploadNameOffset = 2;

std::string_view Bytes(const uint8_t* data, int size) {
  const auto* text = reinterpret_cast<const char*>(data);
  const std::string_view view(text, static_cast<size_t>(std::max(size, 0)));
  // Without a NUL, find gives npos and substr keeps the whole view.
  return view.substr(0, view.find('\0'));
}

}  // namespace

std::string_view RequestName(const CommandRequest& request, NameField field) {
  const uint8_t* payload = request.packet + kPacketHeaderSize;
  // A length field below the header size gives 0 here, not a negative size.
  const int size = std::clamp(request.length() - kPacketHeaderSize, 0, kMaxPayload);
  switch (field) {
    case NameField::kOneName:
      return Bytes(payload, size);
    case NameField::kSecondName: {
      if (size < kTwoNameHeader) return {};
      // L1 counts name1 with its NUL, so L1 = 6 puts name2 at offset 10; with 15 payload bytes, an
      // L2 of 9 is then cut to 5.
      const int start = kTwoNameHeader + ReadU16(payload);
      const int secondLength = ReadU16(payload + 2);
      if (start >= size) return {};
      return Bytes(payload + start, std::min(secondLength, size - start));
    }
    case NameField::kUploadName: {
      if (size < kUploadNameOffset) return {};
      const int nameLength = ReadU16(payload);
      return Bytes(payload + kUploadNameOffset, std::min(nameLength, size - kUploadNameOffset));
    }
    case NameField::kNone:
      break;
  }
  return {};
}

}  // namespace q417
