#include "console/name_executor.h"

#include <QDir>
#include <optional>

#include "console/buffer_text.h"
#include "console/command_set.h"
#include "console/executor_context.h"
#include "console/user_prompts.h"

namespace morvane {

namespace {

TypeAMode ModeOf(int slot) {
  switch (slot) {
    case kSlotDeleteFile:
      return TypeAMode::DeviceFile;
    case kSlotCopyFile:
    case kSlotRename:
      return TypeAMode::OldAndNewName;
    case kSlotDownload:
      return TypeAMode::Download;
    case kSlotUpload:
      return TypeAMode::Upload;
    default:
      return TypeAMode::DeviceDirectory;
  }
}

// The bytes of a name as its buffer takes it: the PC side's in the file system's encoding,
// the device side's in CP932.
std::optional<QByteArray> BytesOf(const QString& text, bool pcSide) {
  if (pcSide) return PcBytes(text);
  return DeviceBytes(text);
}

// The folder of a PC path, up to and including its last separator; empty without one.
QString FolderOf(const QString& path) {
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  return slash < 0 ? QString() : path.left(slash + 1);
}

}  // namespace

void RunNameCommand(const ExecutorContext& context, int slot) {
  CTovCmdSet& set = *context.commands;
  NameQuestion question;
  question.caption = set.GetLabel(slot);
  question.mode = ModeOf(slot);
  question.texts = TextsForNames(question.mode, *context.deviceName, *context.pcPath);
  // The "More..." file dialogs start in the remembered file's folder; a failure is harmless.
  if (!context.pcPath->isEmpty()) QDir::setCurrent(FolderOf(*context.pcPath));

  const NameAnswer answer = AskNames(question);
  if (answer.accepted) {
    // Upload names the PC file first, download second; everything else is on the device.
    const std::optional<QByteArray> first = BytesOf(answer.texts.text1, question.mode == TypeAMode::Upload);
    const std::optional<QByteArray> second = BytesOf(answer.texts.text2, question.mode == TypeAMode::Download);
    if (first && second && PutText(set.m_param1, CTovCmdSet::kParam1Size, *first) &&
        PutText(set.m_param2, CTovCmdSet::kParam2Size, *second)) {
      set.m_slots[slot]->Execute();
      set.ShowResult(context.window, slot);
    } else {
      ShowRefusedInput(context, slot);
    }
  }
  RememberNames(question.mode, answer.texts, *context.deviceName, *context.pcPath);
}

}  // namespace morvane
