/*
 * Takes a format command from options to result: ask for the options, store them in the set,
 * confirm with the actual values, execute, show the result. The set carries the choices between
 * runs, so the dialog opens with the last accepted ones.
 */
#include "console/format_executor.h"

#include "console/command_set.h"
#include "console/command_table.h"
#include "console/executor_context.h"
#include "console/format_geometry_table.h"
#include "console/message_box.h"
#include "console/user_prompts.h"

namespace morvane {

namespace {
constexpr char kStdFormatQuestion[] = "Format OK?\n\n           level %1";
constexpr char kFormatQuestion[] = "Format OK?\n\nBlock %1 Sector %2 Cluster %3 Header %4 Level %5";
constexpr char kConfirmCaption[] = "Reconfirm  ";
}  // namespace

void RunFormat(const ExecutorContext& context, int slot) {
  CTovCmdSet& set = *context.commands;
  CTovCmd& command = *set.m_slots[slot];
  FormatQuestion options;
  options.caption = command.m_label;
  options.commandKind = command.m_kind;
  options.choices = FormatChoices{set.m_formatLevel, set.m_formatFlashKind, set.m_formatChoice};
  const FormatAnswer answer = AskFormat(options);
  // Cancel leaves the remembered choices untouched. Once accepted they are kept, even if the
  // confirmation below is declined.
  if (!answer.accepted) return;
  set.m_formatLevel = answer.choices.level;
  set.m_formatFlashKind = answer.choices.flashKind;
  set.m_formatChoice = answer.choices.choice;

  QString question;
  if (command.m_kind == kKindStdForm) {
    question = QString::fromLatin1(kStdFormatQuestion).arg(set.m_formatLevel);
  } else {
    // The disk check writes its outputs into the same four words, so the geometry is looked up
    // again for each format. The returned row is not stored: with flash size 0 and choice -1 the
    // geometry becomes 256, 16, 120, 1 while m_formatChoice stays -1.
    FormatGeometryTable::Lookup(set.m_formatFlashKind, set.m_formatChoice, set.m_geometry);
    const FormatGeometry& g = set.m_geometry;
    question = QString::fromLatin1(kFormatQuestion)
                   .arg(g.block)
                   .arg(g.sector)
                   .arg(g.cluster)
                   .arg(g.header)
                   .arg(set.m_formatLevel);
  }
  MessageBoxRequest confirm;
  confirm.caption = QString::fromLatin1(kConfirmCaption) + command.m_label;
  confirm.text = question;
  confirm.icon = MessageBoxRequest::Icon::kWarning;
  confirm.buttons = MessageBoxRequest::Buttons::kYesNo;
  confirm.beep = true;
  // Only an explicit Yes reaches Execute; every other answer ends here with nothing formatted.
  if (MessageBoxes::Show(context.window, confirm) != MessageBoxAnswer::kYes) return;
  command.Execute();
  set.ShowResult(context.window, slot);
}

}  // namespace morvane
