// Points QSettings at a fresh folder for the whole test program, so no test touches the
// user's own profile, and reads back what the program stored.
#pragma once

#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "console/link_settings.h"

class TemporaryProfile {
 public:
  TemporaryProfile() {
    QStandardPaths::setTestModeEnabled(true);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.path());
  }

  bool IsValid() const { return m_dir.isValid(); }
  QString FilePath() const { return Open().fileName(); }
  QString Folder() const { return m_dir.path(); }

  // Empties the profile and puts the link settings back to a fresh process's.
  void Reset() const {
    QSettings settings = Open();
    settings.clear();
    settings.sync();
    morvane::TheLinkSettings() = morvane::LinkSettings{};
  }

  void Set(const char* key, const QVariant& value) const {
    QSettings settings = Open();
    settings.setValue(Key(key), value);
  }

  QVariant Get(const char* key) const { return Open().value(Key(key)); }

 private:
  static QString Key(const char* key) { return QStringLiteral("Settings/") + QString::fromLatin1(key); }
  // Named here, not taken from the program: the place is what other tools and users see.
  static QSettings Open() { return QSettings(QStringLiteral("Tessary"), QStringLiteral("Morvane")); }

  QTemporaryDir m_dir;
};
