// The texts that tell the user what a command's result code means, and the "result" box.
#pragma once

#include <QString>
#include <cstdint>
#include <string>
#include <string_view>

class QWidget;

inline constexpr int kResultTextRows = 18;
inline constexpr int kResultTextRoom = 100;

// Zero-terminated, zero-padded English texts; row 8 has a three-character number field.
extern const char g_resultText[kResultTextRows][kResultTextRoom];

// The text for code as the command in slot got it (2, 3 and 5 depend on the command).
std::string ResultTextFor(int32_t code, int slot);

// The body of the "result" box: the text, then each buffer's bytes up to their first zero
// (or the end of the buffer), decoded from CP932.
QString ResultBoxText(const std::string& resultText, std::string_view param1Room, std::string_view param2Room);

// Plays the stop sound and shows the box modally with one OK button and no icon.
void ShowResultBox(QWidget* owner, const QString& text);
