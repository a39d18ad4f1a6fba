/*
 * Passes a command slot to the executor for its group, with the context unchanged. The slot goes
 * along where one executor serves several commands and is left out where it serves a single one.
 */
#include "console/command_runner.h"

#include "console/check_disk_executor.h"
#include "console/command_set.h"
#include "console/directory_executor.h"
#include "console/executor_context.h"
#include "console/format_executor.h"
#include "console/info_box.h"
#include "console/link_executor.h"
#include "console/name_executor.h"
#include "console/query_executor.h"
#include "console/set_time_executor.h"
#include "console/system_file_executor.h"

namespace morvane {

namespace {
constexpr char kNoExecutor[] = "Sorry never complete :";
}

void RunCommand(const ExecutorContext& context, int slot) {
  CTovCmdSet& set = *context.commands;
  // The range is tested before m_slots is indexed. An empty slot ends here without a message,
  // because an executor such as RunCheckDisk dereferences its entry unchecked.
  if (slot < 0 || slot >= kSlotCount || !set.m_slots[slot]) return;
  switch (slot) {
    case kSlotConnect:
    case kSlotDisconnect:
    case kSlotReset:
      return RunLinkCommand(context, slot);
    case kSlotDeleteFile:
    case kSlotMakeDir:
    case kSlotRemoveDir:
    case kSlotChangeDir:
    case kSlotCopyFile:
    case kSlotRename:
    case kSlotDownload:
    case kSlotUpload:
      return RunNameCommand(context, slot);
    case kSlotGetTime:
    case kSlotVersion:
    case kSlotGetPower:
      return RunQuery(context, slot);
    case kSlotSetTime:
      return RunSetTime(context);
    case kSlotGetSysFile:
      return RunGetSysFile(context);
    case kSlotSetSysFile:
      return RunSetSysFile(context);
    case kSlotStdFormat:
    case kSlotFormat:
      return RunFormat(context, slot);
    case kSlotDirInfo:
      return RunDirectory(context);
    case kSlotChkdisk:
      return RunCheckDisk(context);
    default:
      // Reached by a slot that holds a command but has no case above, so a newly added command
      // shows this text with its label until it is routed.
      return ShowInfoBox(context.window, QString::fromLatin1(kNoExecutor) + set.GetLabel(slot));
  }
}

}  // namespace morvane
