// Slot numbers of the commands: everything addresses a command by its slot.
#pragma once

#include <cstdint>

namespace morvane {

// The set has room for this many commands; slots past the table stay empty.
inline constexpr int kSlotCount = 30;

enum CommandSlot : int {
  kSlotConnect = 0,
  kSlotDisconnect = 1,
  kSlotReset = 2,
  kSlotDeleteFile = 3,
  kSlotMakeDir = 4,
  kSlotRemoveDir = 5,
  kSlotChangeDir = 6,
  kSlotGetTime = 7,
  kSlotSetTime = 8,
  kSlotVersion = 9,
  kSlotCopyFile = 10,
  kSlotRename = 11,
  kSlotDownload = 12,
  kSlotUpload = 13,
  kSlotGetSysFile = 14,
  kSlotSetSysFile = 15,
  kSlotGetPower = 16,
  kSlotStdFormat = 17,
  kSlotFormat = 18,
  kSlotDirInfo = 19,
  kSlotChkdisk = 20,
};

}  // namespace morvane
