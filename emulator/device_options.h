// How an emulated device is set up when it is created.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "emulator/device_state.h"

namespace vsim {

struct DeviceOptions {
  // Line silence after which an unlinked device greets (again).
  int greetIntervalMs = 500;
  // Any text works as long as it ends with CR LF; the library looks only for that pair.
  std::string greeting = "TAMRIX Vantrel\r\n";
  std::array<uint8_t, q417::kVersionSize> version = kDefaultVersion;
  uint32_t diskBytes = FlashDisk::kDefaultSizeBytes;
  // Host folder the disk is loaded from and written through to; empty: the disk lives in
  // memory only.
  std::string hostRoot;
  // Empty files made in the root at start (FlashDisk::Fill), for listings of many entries.
  int fillFiles = 0;
  int32_t power = kDefaultPower;
  SystemFile sysFile = DefaultSystemFile();
  // A host file of 512 bytes the system file is loaded from instead (empty: none).
  std::string sysFilePath;
  // The clock's reading at start; empty: the host's local time.
  std::optional<CalendarTime> clockStart;
};

}  // namespace vsim
