/*
 * Translates the console's slot numbers into the device operations by which the shared result
 * texts are looked up.
 */
#include "console/slot_operations.h"

#include <iterator>

#include "common/result_texts.h"
#include "console/command_slots.h"

namespace morvane {

namespace {

using enum q417::DeviceOperation;

// Indexed by slot, in the order of the command table.
constexpr q417::DeviceOperation kOperations[] = {
    kConnect,    kDisconnect, kReset,    kDeleteFile, kMakeDir, kRemoveDir, kChangeDir,
    kGetTime,    kSetTime,    kVersion,  kCopyFile,   kRename,  kDownload,  kUpload,
    kGetSysFile, kSetSysFile, kGetPower, kStdFormat,  kFormat,  kDirectory, kCheckDisk,
};
// These checks stop the build when an entry is added or lost, or when the two named slots no
// longer match.
static_assert(kOperations[kSlotDownload] == kDownload && kOperations[kSlotChkdisk] == kCheckDisk);
static_assert(std::size(kOperations) == kSlotChkdisk + 1);

}  // namespace

std::optional<q417::DeviceOperation> SlotOperation(int slot) {
  // Slots 21 and up have no entry; SlotResultText passes their nullopt on.
  if (slot < 0 || slot >= static_cast<int>(std::size(kOperations))) return std::nullopt;
  return kOperations[slot];
}

std::string SlotResultText(int32_t code, int slot) { return q417::ResultTextFor(code, SlotOperation(slot)); }

}  // namespace morvane
