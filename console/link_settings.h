// The process-wide link settings every command reads at the moment of its call.
#pragma once

#include <cstdint>

namespace morvane {

struct LinkSettings {
  int32_t port = 1;             // serial port number
  int32_t baudCode = 4;         // 19200 bit/s
  void* ownerWindow = nullptr;  // the window that owns the library's progress dialog (a QWidget*)
};

// The one instance of the program.
LinkSettings& TheLinkSettings();

}  // namespace morvane
