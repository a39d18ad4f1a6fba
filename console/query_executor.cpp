/*
 * Executes a command that only asks the device something and shows the answer as text, or the
 * usual result box when the call fails.
 */
#include "console/query_executor.h"

#include <cstdint>

#include "console/command_set.h"
#include "console/executor_context.h"
#include "console/info_box.h"
#include "console/time_text.h"

namespace morvane {

namespace {

QString AnswerText(const CTovCmdSet& set, int slot) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(set.m_param1);
  switch (slot) {
    // Widening to int makes arg print a number, not a character: the byte 0xFF shows as -1.
    case kSlotVersion:
      // The release bytes are signed on the device.
      return QStringLiteral("Version : %1.%2")
          .arg(int{static_cast<int8_t>(bytes[0])})
          .arg(int{static_cast<int8_t>(bytes[1])});
    case kSlotGetTime:
      return TimeText(bytes);
    default:
      // The unsigned cast makes the hex line show the 32-bit pattern: -1 appears as FFFFFFFF.
      return QStringLiteral("Power(dec) : %1\nPower(hex) : %2")
          .arg(set.m_value)
          .arg(QString::number(static_cast<uint32_t>(set.m_value), 16).toUpper());
  }
}

}  // namespace

void RunQuery(const ExecutorContext& context, int slot) {
  CTovCmdSet& set = *context.commands;
  if (set.m_slots[slot]->Execute() != 0) {
    set.ShowResult(context.window, slot);
    return;
  }
  ShowInfoBox(context.window, AnswerText(set, slot), set.GetLabel(slot));
}

}  // namespace morvane
