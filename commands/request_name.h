// The device name a request carries, as the CP932 bytes in its payload.
#pragma once

#include <string_view>

#include "commands/command_request.h"

namespace q417 {

enum class NameField {
  kNone,
  kOneName,     // the whole payload: a path without terminator
  kSecondName,  // two-name payload (L1, L2, name1 NUL, name2 NUL): the new name
  kUploadName,  // upload payload: 16-bit n, then the n bytes of the device name
};

// The name's bytes, up to its first NUL, never beyond the payload the length field gives;
// empty for kNone or a payload too short to hold the field.
std::string_view RequestName(const CommandRequest& request, NameField field);

}  // namespace q417
