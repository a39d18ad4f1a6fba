// The English catalogue of Morvane's texts (morvane_en.ts), installed on the application
// while this object lives, when the locale's language is English. Any other language, and
// the C locale, keep the program's own Japanese texts.
#pragma once

#include <QLocale>
#include <QString>
#include <QTranslator>

namespace morvane {

class MorvaneTranslations {
 public:
  explicit MorvaneTranslations(const QLocale& locale = QLocale());
  ~MorvaneTranslations();
  MorvaneTranslations(const MorvaneTranslations&) = delete;
  MorvaneTranslations& operator=(const MorvaneTranslations&) = delete;

  bool Loaded() const { return m_loaded; }
  // Where the catalogues are looked for: beside an installed program, then in the build.
  static QStringList Folders();

 private:
  QTranslator m_translator;
  bool m_loaded = false;
};

}  // namespace morvane
