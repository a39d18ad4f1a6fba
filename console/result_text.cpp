/*
 * Builds the body of the result box from a result text and two raw parameter buffers, and puts it
 * on the screen through MessageBoxes.
 */
#include "console/result_text.h"

#include <cstring>

#include "console/message_box.h"
#include "common/cp932.h"

namespace morvane {

namespace {

constexpr char kCaption[] = "result";

// A buffer's text: its bytes up to the first zero, never past its end, as CP932.
QString BufferText(std::string_view room) {
  // The view need not be zero-terminated, so the search is bounded by its size.
  const size_t length = ::strnlen(room.data(), room.size());
  return QString::fromStdString(q417::Cp932ToUtf8(room.substr(0, length)));
}

}  // namespace

// An empty buffer still shows its quotes: "done" with "A" and nothing gives the lines done,
// parameter1="A" and parameter2="".
QString ResultBoxText(const std::string& resultText, std::string_view param1Room, std::string_view param2Room) {
  return QString::fromStdString(resultText) + QStringLiteral("\n   parameter1=\"") + BufferText(param1Room) +
         QStringLiteral("\"\n   parameter2=\"") + BufferText(param2Room) + QStringLiteral("\"");
}

void ShowResultBox(QWidget* owner, const QString& text) {
  MessageBoxRequest request;
  request.caption = QString::fromLatin1(kCaption);
  request.text = text;
  request.icon = MessageBoxRequest::Icon::kNone;
  request.buttons = MessageBoxRequest::Buttons::kOk;
  request.beep = true;
  MessageBoxes::Show(owner, request);
}

}  // namespace morvane
