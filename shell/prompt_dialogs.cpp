/*
 * Answers the executors' questions by running a modal dialog for each kind. Each function copies
 * its question into a fresh dialog, runs it and, where there is an answer, copies that out before
 * the dialog is destroyed. InstallPromptDialogs puts the functions into the table that
 * TheInstalledDialogs returns by reference.
 */
#include "shell/prompt_dialogs.h"

#include "console/user_prompts.h"
#include "shell/format_dialog.h"
#include "shell/type_a_dialog.h"
#include "shell/type_dir_dialog.h"

namespace morvane {

namespace {

NameAnswer AskInNameDialog(const NameQuestion& question) {
  CTovTypeA dialog;
  dialog.m_caption = question.caption;
  dialog.m_mode = question.mode;
  dialog.m_text1 = question.texts.text1;
  dialog.m_text2 = question.texts.text2;
  // The texts go back after Cancel too, so accepted tells the caller whether they count.
  const bool accepted = dialog.exec() == QDialog::Accepted;
  return NameAnswer{accepted, NameTexts{dialog.m_text1, dialog.m_text2}};
}

void ShowInListingDialog(const ListingView& listing) {
  CTovTypeDir dialog;
  dialog.m_caption = listing.caption;
  dialog.m_entries = listing.entries;
  dialog.m_count = listing.count;
  dialog.m_freeBytes = listing.freeBytes;
  dialog.exec();
}

FormatAnswer AskInFormatDialog(const FormatQuestion& question) {
  CTovFormat dialog;
  dialog.m_caption = question.caption;
  dialog.m_commandKind = question.commandKind;
  dialog.SetChoices(question.choices.level, question.choices.flashKind, question.choices.choice);
  FormatAnswer answer;
  answer.accepted = dialog.exec() == QDialog::Accepted;
  // Read after exec has returned and whatever its outcome; accepted carries the decision.
  dialog.GetChoices(answer.choices.level, answer.choices.flashKind, answer.choices.choice);
  return answer;
}

}  // namespace

void InstallPromptDialogs() {
  UserPrompts& dialogs = TheInstalledDialogs();
  dialogs.names = AskInNameDialog;
  dialogs.listing = ShowInListingDialog;
  dialogs.format = AskInFormatDialog;
}

}  // namespace morvane
