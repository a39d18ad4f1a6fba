/*
 * Shortens a long name from the front, preferably at a backslash, so the tail may be longer or
 * shorter than kShownNameChars.
 */
#include "commands/name_shortening.h"

namespace q417 {
namespace {

constexpr char kEllipsis[] = "... ";
constexpr QChar kBackslash = u'\\';

}  // namespace

QString ShortenName(const QString& name) {
  const qsizetype length = name.size();
  if (length <= kShownNameChars) return name;
  // The search runs backwards from this index. For 30 characters it starts at 5: a backslash at 3
  // leaves a tail of 26 characters, one at 5 leaves 24.
  const qsizetype cut = name.lastIndexOf(kBackslash, length - kShownNameChars);
  const QString tail = cut >= 0 ? name.mid(cut + 1) : name.right(kShownNameChars);
  return QString::fromLatin1(kEllipsis) + tail;
}

}  // namespace q417
