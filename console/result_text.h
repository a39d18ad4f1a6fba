// The "result" box that tells the user how a command ended.
#pragma once

#include <QString>
#include <string>
#include <string_view>

#include "console/slot_operations.h"

class QWidget;

namespace morvane {

// The body of the "result" box: the text, then each buffer's bytes up to their first zero
// (or the end of the buffer), decoded from CP932.
QString ResultBoxText(const std::string& resultText, std::string_view param1Room, std::string_view param2Room);

// Plays the stop sound and shows the box modally with one OK button and no icon.
void ShowResultBox(QWidget* owner, const QString& text);

}  // namespace morvane
