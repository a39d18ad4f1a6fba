/*
 * Asks for a device directory, has the device list it into the command set's second buffer and
 * shows the records from there. Cancelling ends it before any call, and a name that cannot be
 * encoded or stored is reported without one.
 */
#include "console/directory_executor.h"

#include <algorithm>
#include <optional>

#include "console/buffer_text.h"
#include "console/command_set.h"
#include "console/executor_context.h"
#include "console/tray_notice.h"
#include "console/user_prompts.h"

namespace morvane {

namespace {
constexpr char kCaption[] = "DIR info.";
// The division rounds down, so only whole records count.
constexpr int32_t kMaxEntries = CTovCmdSet::kParam2Size / Q417_DIR_ENTRY_SIZE;
}  // namespace

void RunDirectory(const ExecutorContext& context) {
  // Lives until the executor returns, however it ends.
  const TrayNotice notice(context.window);
  CTovCmdSet& set = *context.commands;

  NameQuestion question;
  question.caption = QString::fromLatin1(kCaption);
  question.mode = TypeAMode::DeviceDirectory;
  const NameAnswer answer = AskNames(question);
  if (!answer.accepted) return;

  const std::optional<QByteArray> directory = DeviceBytes(answer.texts.text1);
  if (!directory || !PutText(set.m_param1, CTovCmdSet::kParam1Size, *directory)) {
    ShowRefusedInput(context, kSlotDirInfo);
    return;
  }
  // The capacity is an input of the call, so it has to be set before Execute.
  set.m_argWord = CTovCmdSet::kParam2Size;
  const int32_t count = set.m_slots[kSlotDirInfo]->Execute();
  // Only -1 is a failure; other values are taken as the number of records.
  if (count == -1) {
    set.ShowResult(context.window, kSlotDirInfo);
    return;
  }
  ListingView listing;
  listing.caption = QString::fromLatin1(kCaption);
  // The view borrows the buffer, which must stay unchanged until the dialog closes.
  listing.entries = set.m_param2;
  // Never more records than the buffer holds, whatever came back.
  listing.count = std::min(count, kMaxEntries);
  listing.freeBytes = set.m_value;
  ShowListing(listing);
}

}  // namespace morvane
