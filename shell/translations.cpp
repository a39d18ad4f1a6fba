#include "shell/translations.h"

#include <QCoreApplication>
#include <QDir>

namespace morvane {
namespace {

constexpr char kCatalogue[] = "morvane_en";

}  // namespace

QStringList MorvaneTranslations::Folders() {
  return {QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral(MORVANE_INSTALLED_TRANSLATIONS)),
          QStringLiteral(MORVANE_BUILD_TRANSLATIONS)};
}

MorvaneTranslations::MorvaneTranslations(const QLocale& locale) {
  // The language alone decides, not the list of languages the desktop would also take: a
  // Japanese desktop that names English as its second choice keeps the Japanese texts.
  if (locale.language() != QLocale::English) return;
  for (const QString& folder : Folders()) {
    if (m_translator.load(QString::fromLatin1(kCatalogue), folder)) {
      m_loaded = QCoreApplication::installTranslator(&m_translator);
      return;
    }
  }
}

MorvaneTranslations::~MorvaneTranslations() {
  if (m_loaded) QCoreApplication::removeTranslator(&m_translator);
}

}  // namespace morvane
