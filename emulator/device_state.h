// What the device keeps between requests. Operation handlers read and change it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "emulator/device_clock.h"
#include "emulator/directory_listing.h"
#include "emulator/flash_disk.h"
#include "emulator/system_file.h"
#include "link/protocol.h"

namespace vsim {

// Version bytes 0-1 are the firmware release (1.05); the rest identify this emulated unit.
constexpr std::array<uint8_t, q417::kVersionSize> kDefaultVersion = {0x01, 0x05, 0x56, 0x53, 0x00, 0x00, 0x00, 0x01};
// The power reading of a healthy battery, in the device's own units.
constexpr int32_t kDefaultPower = 3300;

struct DeviceState {
  // The PC has negotiated and not yet ended the link: no greetings.
  bool linked = false;
  std::array<uint8_t, q417::kVersionSize> version = kDefaultVersion;
  FlashDisk disk;
  DirectoryListing listing;
  // Findings the disk check under way has reported so far.
  size_t checkDiskStep = 0;
  // New directories and files made on the device take their time from it.
  DeviceClock clock;
  int32_t power = kDefaultPower;
  SystemFile sysFile = DefaultSystemFile();
};

}  // namespace vsim
