#include "console/user_prompts.h"

#include <QFileDialog>
#include <QStringList>

#include "shell/format_dialog.h"
#include "shell/type_a_dialog.h"
#include "shell/type_dir_dialog.h"

UserPrompts& TheUserPrompts() {
  static UserPrompts prompts;
  return prompts;
}

bool AskNames(CTovTypeA& dialog) {
  if (const auto& hook = TheUserPrompts().names) return hook(dialog);
  return dialog.exec() == QDialog::Accepted;
}

void ShowListing(CTovTypeDir& dialog) {
  if (const auto& hook = TheUserPrompts().listing) return hook(dialog);
  dialog.exec();
}

bool AskFormat(CTovFormat& dialog) {
  if (const auto& hook = TheUserPrompts().format) return hook(dialog);
  return dialog.exec() == QDialog::Accepted;
}

QString AskFile(const FileQuestion& question) {
  if (const auto& hook = TheUserPrompts().file) return hook(question);
  const QString filter = FileDialogFilter(question.filter);
  if (question.kind == FileQuestion::Kind::Open) return QFileDialog::getOpenFileName(nullptr, {}, {}, filter);
  // The device's file is written over a chosen one without asking, as the user picked it.
  return QFileDialog::getSaveFileName(nullptr, {}, {}, filter, nullptr, QFileDialog::DontConfirmOverwrite);
}

QString FileDialogFilter(const QString& filter) {
  const QStringList parts = filter.split(QLatin1Char('|'), Qt::SkipEmptyParts);
  QStringList entries;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    entries << parts[i] + QStringLiteral(" (") + parts[i + 1] + QLatin1Char(')');
  }
  return entries.join(QStringLiteral(";;"));
}
