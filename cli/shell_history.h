// The interactive shell's history, kept between sessions in $XDG_STATE_HOME/vantrel/history
// (else ~/.local/state/vantrel/history): one line each, mode 0600, at most kHistoryLines.
#pragma once

#include <string>
#include <vector>

namespace vantrel {

constexpr size_t kHistoryLines = 1000;

class ShellHistory {
 public:
  // The file's place; empty when neither XDG_STATE_HOME nor HOME names an absolute folder.
  static std::string DefaultPath();

  explicit ShellHistory(std::string path) : m_path(std::move(path)) {}

  // The newest kHistoryLines lines, oldest first; nothing when the file is missing, is not a
  // regular file of this user's, or cannot be read. A file grown past twice the bound is
  // rewritten with the lines kept.
  std::vector<std::string> Load();
  // Appends one line; false when it could not be written.
  bool Append(const std::string& line);

 private:
  bool Rewrite(const std::vector<std::string>& lines);

  std::string m_path;
};

}  // namespace vantrel
