// Morvane's own words are Japanese, as they have always been; where the desktop speaks
// English, the English catalogue (shell/morvane_en.ts, loaded at start) replaces them.
// Every such text goes through here, under the one context the catalogue names.
#pragma once

#include <QCoreApplication>
#include <QString>

namespace morvane {

inline constexpr char kUiTextContext[] = "Morvane";

inline QString UiText(const char* source) { return QCoreApplication::translate(kUiTextContext, source); }

}  // namespace morvane
