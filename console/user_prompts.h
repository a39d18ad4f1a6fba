// Every question the executors put to the user, behind one replaceable door: the real
// dialogs by default, and a test presets the outcome instead of clicking through them.
#pragma once

#include <QString>
#include <functional>

class CTovFormat;
class CTovTypeA;
class CTovTypeDir;

// A file dialog: open (the file must exist) or save as; filter in "text|pattern|...||" form.
struct FileQuestion {
  enum class Kind { Open, SaveAs };
  Kind kind = Kind::Open;
  QString filter;
};

struct UserPrompts {
  // The dialogs come filled by the executor; true for OK, and then their members are read.
  std::function<bool(CTovTypeA&)> names;
  std::function<void(CTovTypeDir&)> listing;
  std::function<bool(CTovFormat&)> format;
  // The chosen path, empty for Cancel.
  std::function<QString(const FileQuestion&)> file;
};

// The prompts in force; each empty member means the real dialog.
UserPrompts& TheUserPrompts();

bool AskNames(CTovTypeA& dialog);
void ShowListing(CTovTypeDir& dialog);
bool AskFormat(CTovFormat& dialog);
QString AskFile(const FileQuestion& question);

// "text|pattern|text|pattern||" as a file dialog's filter list.
QString FileDialogFilter(const QString& filter);
