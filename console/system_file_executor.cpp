/*
 * Moves the system file between a PC file and the device, with the command set's m_param1 as the
 * buffer in both directions. Each function asks for the path first, so Cancel ends it before the
 * device or the buffer is touched.
 */
#include "console/system_file_executor.h"

#include <QFile>

#include "console/command_set.h"
#include "console/executor_context.h"
#include "console/info_box.h"
#include "console/ui_text.h"
#include "console/user_prompts.h"

namespace morvane {

namespace {

constexpr qint64 kSysFileSize = 512;
constexpr char kFilter[] = "ﾊﾟﾗﾒｰﾀﾌｧｲﾙ(*.sys)|*.sys|全ﾌｧｲﾙ(*.*)|*.*||";
constexpr char kOpenError[] = " ｵｰﾌﾟﾝｴﾗｰ";
constexpr char kSizeError[] = " ﾌｧｲﾙｻｲｽﾞｴﾗｰ";

QString AskSysFile(FileQuestion::Kind kind) { return AskFile(FileQuestion{kind, UiText(kFilter)}); }

}  // namespace

void RunGetSysFile(const ExecutorContext& context) {
  const QString path = AskSysFile(FileQuestion::Kind::kSaveAs);
  if (path.isEmpty()) return;
  CTovCmdSet& set = *context.commands;
  // The device is read before the file is opened, because opening truncates: a failed command
  // leaves an existing file as it was.
  if (set.m_slots[kSlotGetSysFile]->Execute() != 0) {
    set.ShowResult(context.window, kSlotGetSysFile);
    return;
  }
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    ShowInfoBox(context.window, path + UiText(kOpenError));
    return;
  }
  // A short write is a failure the user must hear of, not a silent half file.
  if (file.write(set.m_param1, kSysFileSize) != kSysFileSize || !file.flush()) {
    // QFile buffers its writes, so a full disk may show only at the flush. The file stays open
    // until the function returns.
    ShowInfoBox(context.window, path + UiText(kOpenError));
  }
}

void RunSetSysFile(const ExecutorContext& context) {
  const QString path = AskSysFile(FileQuestion::Kind::kOpen);
  if (path.isEmpty()) return;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    ShowInfoBox(context.window, path + UiText(kOpenError));
    return;
  }
  // Read aside first: a short file must not leave half of itself in the buffer.
  const QByteArray bytes = file.read(kSysFileSize);
  file.close();
  // The read stops at 512 bytes: a file of 511 is refused, a longer one passes with its first 512.
  if (bytes.size() < kSysFileSize) {
    ShowInfoBox(context.window, path + UiText(kSizeError));
    return;
  }
  CTovCmdSet& set = *context.commands;
  std::copy(bytes.cbegin(), bytes.cend(), set.m_param1);
  if (set.m_slots[kSlotSetSysFile]->Execute() != 0) set.ShowResult(context.window, kSlotSetSysFile);
}

}  // namespace morvane
