// The shell's input line on a terminal, through libedit: editing, history, and Tab completion
// by a function of the shell's.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

class LineEditor {
 public:
  // The words that may stand where the word being typed is: given the line up to the cursor
  // and the word's start in it. Each is a whole word; one ending in '/' is a folder that
  // takes more after it.
  using Completer = std::function<std::vector<std::string>(const std::string& before, size_t wordStart)>;

  LineEditor(std::function<std::string()> prompt, Completer completer);
  ~LineEditor();
  LineEditor(const LineEditor&) = delete;
  LineEditor& operator=(const LineEditor&) = delete;

  // The next line without its newline; nullopt at the end of the input (Ctrl-D).
  std::optional<std::string> ReadLine();
  void Remember(const std::string& line);

  struct State;

 private:
  std::unique_ptr<State> m_state;
};

// The longest start all words share.
std::string CommonStart(const std::vector<std::string>& words);

}  // namespace vantrel
