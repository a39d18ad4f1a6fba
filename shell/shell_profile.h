// The user's profile: the link settings and the main dialog's place, kept between runs in
// QSettings (organisation "Tessary", application "Morvane", group "Settings").
#pragma once

#include <QSettings>
#include <QString>
#include <cstdint>

namespace morvane {

class ShellProfile {
 public:
  enum class Key { kPort, kBaud, kWindowPos };

  ShellProfile();

  // The stored number, or the key's default when the value is missing or not a number.
  int32_t ReadInt(Key key) const;
  // The stored text, or the key's default when the value is missing.
  QString ReadString(Key key) const;
  void WriteInt(Key key, int32_t value);
  void WriteString(Key key, const QString& value);

 private:
  QSettings m_settings;
};

}  // namespace morvane
