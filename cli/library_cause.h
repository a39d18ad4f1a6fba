// What the library says was the PC's part in the failure of the last device command.
#pragma once

#include <cstdint>
#include <string>

namespace vantrel {

// For a -16, or a -1 whose cause the library saw: the cause, such as "writing /x/A.TXT: No
// space left on device" or "the line /dev/ttyUSB0 hung up: ..."; "" otherwise. Ask right
// after the command, before the next one.
std::string LibraryCause(int32_t resultCode);

}  // namespace vantrel
