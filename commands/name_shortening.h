// Device names that fit the dialog's text line: a long path keeps its last components.
#pragma once

#include <QString>

namespace q417 {

constexpr int kShownNameChars = 25;

// A name of at most 25 characters unchanged; a longer one as "... " and the part behind the
// last backslash at or before position length - 25, so the tail starts at a path component;
// "... " and the last 25 characters when there is no such backslash.
QString ShortenName(const QString& name);

}  // namespace q417
