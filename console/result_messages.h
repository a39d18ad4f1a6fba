// The texts that tell the user what a command's result code means. Plain C++: Morvane's
// result box and the command line both use them.
#pragma once

#include <cstdint>
#include <string>

inline constexpr int kResultTextRows = 18;
inline constexpr int kResultTextRoom = 100;

// Zero-terminated, zero-padded English texts; row 8 has a three-character number field.
extern const char g_resultText[kResultTextRows][kResultTextRoom];

// The text for code as the command in slot got it (2, 3 and 5 depend on the command).
std::string ResultTextFor(int32_t code, int slot);
