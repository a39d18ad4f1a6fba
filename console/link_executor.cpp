/*
 * Runs a link command, reports its result, then asks the device for its version to learn whether
 * the link is up and writes that into the title.
 */
#include "console/link_executor.h"

#include <QWidget>

#include "console/command_set.h"
#include "console/executor_context.h"
#include "console/link_settings.h"

namespace morvane {

namespace {
constexpr char kConnectedTitle[] = "Connect Port%1,Baud%2";
constexpr char kDisconnectedTitle[] = "Disconnect!";
}  // namespace

void RunLinkCommand(const ExecutorContext& context, int slot) {
  CTovCmdSet& set = *context.commands;
  // Both buffers are emptied so that no text of an earlier command is left in them.
  set.m_param1[0] = '\0';
  set.m_param2[0] = '\0';
  set.m_slots[slot]->Execute();
  set.ShowResult(context.window, slot);
  // Whatever the command did, only the device's answer tells whether the link is up.
  CTovCmd* version = set.m_slots[kSlotVersion];
  // An empty version slot counts as not linked. The query comes after ShowResult and uses the
  // first buffer for its answer.
  const bool linked = version && version->Execute() == 0;
  if (!context.titleWindow) return;
  const LinkSettings& link = TheLinkSettings();
  context.titleWindow->setWindowTitle(linked ? QString::fromLatin1(kConnectedTitle).arg(link.port).arg(link.baudCode)
                                             : QString::fromLatin1(kDisconnectedTitle));
}

}  // namespace morvane
