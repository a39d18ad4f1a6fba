/*
 * Translates between the two remembered names and the dialog's two texts, in both directions.
 * Download keeps the PC path second, upload keeps it first.
 */
#include "console/name_question.h"

namespace morvane {

namespace {

// Without a '/' lastIndexOf gives -1, so mid(0) returns the whole text; "C:/a/b.txt" gives
// "b.txt".
QString FileNameOf(const QString& path) { return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1); }

}  // namespace

NameTexts TextsForNames(TypeAMode mode, const QString& deviceName, const QString& pcPath) {
  NameTexts texts{deviceName, deviceName};
  if (mode == TypeAMode::Download) {
    if (pcPath.isEmpty()) {
      texts.text1.clear();
    } else {
      texts.text2 = pcPath;
      texts.text1 = FileNameOf(pcPath);
    }
  } else if (mode == TypeAMode::Upload) {
    if (pcPath.isEmpty()) {
      texts.text1.clear();
    } else {
      texts.text1 = pcPath;
      texts.text2 = FileNameOf(pcPath);
    }
  }
  return texts;
}

void RememberNames(TypeAMode mode, const NameTexts& texts, QString& deviceName, QString& pcPath) {
  // Right for all modes but upload, which overwrites it below.
  deviceName = texts.text1;
  if (mode == TypeAMode::Download) {
    pcPath = texts.text2;
  } else if (mode == TypeAMode::Upload) {
    deviceName = texts.text2;
    pcPath = texts.text1;
  }
}

}  // namespace morvane
