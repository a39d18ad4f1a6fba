/*
 * Keeps one table row per profile key, with its stored name and its default, and does all reading
 * and writing through a QSettings object. The constructor opens the group once, so the names
 * passed later are relative to it.
 */
#include "shell/shell_profile.h"

#include <iterator>

#include "console/app_identity.h"

namespace morvane {

namespace {

constexpr char kGroup[] = "Settings";

struct ProfileEntry {
  ShellProfile::Key key;
  const char* name;
  int32_t number;    // default of a number; 0 reads as "nothing stored"
  const char* text;  // default of a text
};

constexpr ProfileEntry kEntries[] = {
    {ShellProfile::Key::kPort, "Port", 0, ""},
    {ShellProfile::Key::kBaud, "Baud", 0, ""},
    {ShellProfile::Key::kWindowPos, "WindowPos", 0, ""},
};

const ProfileEntry& EntryOf(ShellProfile::Key key) {
  for (const ProfileEntry& entry : kEntries) {
    if (entry.key == key) return entry;
  }
  // A key without a row lands on the Port row and would share its stored value, so a new key needs
  // a row of its own.
  return kEntries[0];
}

QString NameOf(ShellProfile::Key key) { return QString::fromLatin1(EntryOf(key).name); }

}  // namespace

ShellProfile::ShellProfile()
    : m_settings(QString::fromLatin1(kOrganisationName), QString::fromLatin1(kApplicationName)) {
  m_settings.beginGroup(QString::fromLatin1(kGroup));
}

int32_t ShellProfile::ReadInt(Key key) const {
  const QVariant value = m_settings.value(NameOf(key));
  bool ok = false;
  // Going through text, a number stored as "12" reads as 12, while "abc" yields the key's default,
  // 0.
  const int number = value.toString().toInt(&ok);
  return value.isValid() && ok ? number : EntryOf(key).number;
}

QString ShellProfile::ReadString(Key key) const {
  return m_settings.value(NameOf(key), QString::fromLatin1(EntryOf(key).text)).toString();
}

void ShellProfile::WriteInt(Key key, int32_t value) { m_settings.setValue(NameOf(key), value); }

void ShellProfile::WriteString(Key key, const QString& value) { m_settings.setValue(NameOf(key), value); }

}  // namespace morvane
