/*
 * Sends each question to the first answerer there is: the preset, then the installed dialog, then
 * a fallback. The two sets live in function statics, and the choice is made anew on every call, so
 * replacing a member takes effect with the next question.
 */
#include "console/user_prompts.h"

#include <QFileDialog>
#include <QStringList>

namespace morvane {

namespace {

// The test's preset first, then the installed dialog.
template <class Member>
const Member& Answerer(Member UserPrompts::*member) {
  // The result may itself be an empty function when neither set has one. Callers must test it
  // before the call, since calling an empty std::function throws.
  const Member& preset = TheUserPrompts().*member;
  return preset ? preset : TheInstalledDialogs().*member;
}

}  // namespace

UserPrompts& TheUserPrompts() {
  static UserPrompts prompts;
  return prompts;
}

UserPrompts& TheInstalledDialogs() {
  static UserPrompts dialogs;
  return dialogs;
}

NameAnswer AskNames(const NameQuestion& question) {
  if (const auto& answer = Answerer(&UserPrompts::names)) return answer(question);
  // Cancel hands the question's own texts back unchanged.
  return NameAnswer{false, question.texts};
}

void ShowListing(const ListingView& listing) {
  if (const auto& show = Answerer(&UserPrompts::listing)) show(listing);
}

FormatAnswer AskFormat(const FormatQuestion& question) {
  if (const auto& answer = Answerer(&UserPrompts::format)) return answer(question);
  return FormatAnswer{false, question.choices};
}

QString AskFile(const FileQuestion& question) {
  if (const auto& answer = Answerer(&UserPrompts::file)) return answer(question);
  const QString filter = FileDialogFilter(question.filter);
  if (question.kind == FileQuestion::Kind::kOpen) return QFileDialog::getOpenFileName(nullptr, {}, {}, filter);
  // The device's file is written over a chosen one without asking, as the user picked it.
  return QFileDialog::getSaveFileName(nullptr, {}, {}, filter, nullptr, QFileDialog::DontConfirmOverwrite);
}

// "Sys|*.sys|All|*.*||" becomes "Sys (*.sys);;All (*.*)". Dropping empty parts removes the closing
// bars, and a last text without a pattern is left out.
QString FileDialogFilter(const QString& filter) {
  const QStringList parts = filter.split(QLatin1Char('|'), Qt::SkipEmptyParts);
  QStringList entries;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    entries << parts[i] + QStringLiteral(" (") + parts[i + 1] + QLatin1Char(')');
  }
  return entries.join(QStringLiteral(";;"));
}

}  // namespace morvane
