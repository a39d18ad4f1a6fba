// Message boxes behind one small door, so a test can preset the answer and read the text.
#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace morvane {

struct MessageBoxRequest {
  enum class Icon { None, Information, Warning, Critical, Question };
  enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel };
  QString caption;
  QString text;
  Icon icon = Icon::None;
  Buttons buttons = Buttons::Ok;
  bool beep = false;  // the stop sound, played when the box opens
};

enum class MessageBoxAnswer { Ok, Cancel, Yes, No };

class MessageBoxes {
 public:
  using Responder = std::function<MessageBoxAnswer(const MessageBoxRequest&)>;
  // Shows the box modally and returns the button the user pressed.
  static MessageBoxAnswer Show(QWidget* parent, const MessageBoxRequest& request);
  // Tests: answer every box with responder instead of showing it (an empty one restores).
  static void SetResponder(Responder responder);
};

}  // namespace morvane
