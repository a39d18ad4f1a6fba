// Every question the executors put to the user, behind one replaceable door. The questions
// and answers are plain values; the shell installs the dialogs that answer them, and a test
// presets the outcome instead of clicking through them.
#pragma once

#include <QString>
#include <functional>

#include "console/format_question.h"
#include "console/listing_view.h"
#include "console/name_question.h"

namespace morvane {

// A file dialog: open (the file must exist) or save as; filter in "text|pattern|...||" form.
struct FileQuestion {
  enum class Kind { kOpen, kSaveAs };
  Kind kind = Kind::kOpen;
  QString filter;
};

struct UserPrompts {
  std::function<NameAnswer(const NameQuestion&)> names;
  std::function<void(const ListingView&)> listing;
  std::function<FormatAnswer(const FormatQuestion&)> format;
  // The chosen path, empty for Cancel.
  std::function<QString(const FileQuestion&)> file;
};

// The prompts in force; each empty member means the installed dialog.
UserPrompts& TheUserPrompts();
// The dialogs the shell installs. Without one a question is answered with Cancel and a
// listing is not shown; the file questions have Qt's own dialogs when none is installed.
UserPrompts& TheInstalledDialogs();

NameAnswer AskNames(const NameQuestion& question);
void ShowListing(const ListingView& listing);
FormatAnswer AskFormat(const FormatQuestion& question);
QString AskFile(const FileQuestion& question);

// "text|pattern|text|pattern||" as a file dialog's filter list.
QString FileDialogFilter(const QString& filter);

}  // namespace morvane
