/*
 * Asks for a date and time as digits, packs them into six bytes and runs the Set Time command.
 * RunSetTime prefills the question from the computer's clock, and cancelling leaves the command
 * set untouched. The packed bytes go into m_param1 before Execute, which is where the command's
 * input is placed.
 */
#include "console/set_time_executor.h"

#include <QDateTime>
#include <cstring>

#include "console/command_set.h"
#include "console/executor_context.h"
#include "console/info_box.h"
#include "console/time_text.h"
#include "console/user_prompts.h"

namespace morvane {

namespace {

constexpr char kCaption[] = "Set Time";
constexpr char kDigitsFormat[] = "yyMMddHHmmss";
constexpr int kDigits = 12;

}  // namespace

void PackTimeDigits(const QByteArray& edited, const char prefilled[12], uint8_t out[6]) {
  char work[kDigits + 1] = {};
  std::memcpy(work, prefilled, kDigits);
  if (edited.size() >= kDigits) {
    // Only the first twelve bytes count; a longer text is cut.
    std::memcpy(work, edited.constData(), kDigits);
  } else {
    // The terminating zero comes along: the digits behind it are never read as such.
    std::memcpy(work, edited.constData(), static_cast<size_t>(edited.size()) + 1);
  }
  for (int i = 0; i < 6; ++i) {
    const auto high = static_cast<uint8_t>(work[2 * i]);
    const auto low = static_cast<uint8_t>(work[2 * i + 1]);
    // Taking 3 from the high character removes the 0x30 of its ASCII code once it is multiplied by
    // 16, and the low character's 0x30 fills the gap. For "25": (0x32 - 3) * 16 + 0x35 = 0x325,
    // and modulo 256 that is 0x25.
    out[i] = static_cast<uint8_t>(((high - 3) * 16 + low) % 256);
  }
}

void RunSetTime(const ExecutorContext& context) {
  CTovCmdSet& set = *context.commands;
  const QByteArray now = QDateTime::currentDateTime().toString(QString::fromLatin1(kDigitsFormat)).toLatin1();
  char prefilled[kDigits + 1] = {};
  std::memcpy(prefilled, now.constData(), std::min<size_t>(kDigits, static_cast<size_t>(now.size())));

  NameQuestion question;
  question.caption = QString::fromLatin1(kCaption);
  question.mode = TypeAMode::DeviceDirectory;
  question.texts.text1 = QString::fromLatin1(prefilled);
  const NameAnswer answer = AskNames(question);
  if (!answer.accepted) return;

  const QString edited = answer.texts.text1;
  uint8_t bytes[6] = {};
  PackTimeDigits(edited.toUtf8(), prefilled, bytes);
  std::memcpy(set.m_param1, bytes, sizeof bytes);
  // Shows the typed text beside the packed bytes read back as a time, before the command is run.
  ShowInfoBox(context.window, QStringLiteral("Edit=") + edited + QStringLiteral("\nSetbuff=") + TimeText(bytes));
  set.m_slots[kSlotSetTime]->Execute();
  set.ShowResult(context.window, kSlotSetTime);
}

}  // namespace morvane
