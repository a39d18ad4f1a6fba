/*
 * Runs the disk check call by call and shows a single report at the end. Each call that returns 1
 * leaves a name in m_param1 and a kind in m_geometry.block, which are added to the report before
 * the next call overwrites them. The first other status ends the loop and decides how the report
 * closes.
 */
#include "console/check_disk_executor.h"

#include "console/buffer_text.h"
#include "console/command_set.h"
#include "console/executor_context.h"
#include "console/info_box.h"

namespace morvane {

namespace {

constexpr int32_t kFindingDelivered = 1;
constexpr int32_t kCommunicationError = -1;
constexpr char kSeparator[] = " => ";
constexpr char kGoodCondition[] = "No probrem. Good condition.\n\n";
constexpr char kClusterLine[] = "destroy cluster=%1,float cluster=%2";

// What a finding's kind means; unknown kinds add nothing.
const char* FindingText(int32_t kind) {
  switch (kind) {
    case 0:
      return "file is broken.\n";
    case 1:
      return "file is added some illegal data.\n";
    case 2:
      return "files are overlaped.\n";
    case 3:
      return "Illegal link the FAT \n";
    default:
      return "";
  }
}

}  // namespace

void RunCheckDisk(const ExecutorContext& context) {
  CTovCmdSet& set = *context.commands;
  CTovCmd& command = *set.m_slots[kSlotChkdisk];
  QString report;
  set.m_argWord = 0;
  int findings = 0;
  int32_t status = 0;
  while ((status = command.Execute()) == kFindingDelivered) {
    report += DeviceText(set.m_param1, CTovCmdSet::kParam1Size) + QString::fromLatin1(kSeparator) +
              QString::fromLatin1(FindingText(set.m_geometry.block));
    ++findings;
  }
  // A status of -1 replaces the findings gathered so far with the result text; other failures
  // leave them as they are.
  if (findings == 0 && status == 0) {
    report = QString::fromLatin1(kGoodCondition);
  } else if (status == kCommunicationError) {
    report = set.ResultText(kSlotChkdisk);
  }
  // Counts of 2 and 5 give "destroy cluster=2,float cluster=5".
  if (status == 0) {
    report += QString::fromLatin1(kClusterLine).arg(set.m_geometry.sector).arg(set.m_geometry.cluster);
  }
  ShowInfoBox(context.window, report);
}

}  // namespace morvane
