// Message boxes behind one small door, so a test can preset the answer and read the text.
#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace morvane {

struct MessageBoxRequest {
  enum class Icon { kNone, kInformation, kWarning, kCritical, kQuestion };
  enum class Buttons { kOk, kOkCancel, kYesNo, kYesNoCancel };
  QString caption;
  QString text;
  Icon icon = Icon::kNone;
  Buttons buttons = Buttons::kOk;
  bool beep = false;  // the stop sound, played when the box opens
};

enum class MessageBoxAnswer { kOk, kCancel, kYes, kNo };

class MessageBoxes {
 public:
  using Responder = std::function<MessageBoxAnswer(const MessageBoxRequest&)>;
  // Shows the box modally and returns the button the user pressed.
  static MessageBoxAnswer Show(QWidget* parent, const MessageBoxRequest& request);
  // Tests: answer every box with responder instead of showing it (an empty one restores).
  static void SetResponder(Responder responder);
};

}  // namespace morvane
