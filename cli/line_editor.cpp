#include "cli/line_editor.h"

#include <histedit.h>

#include <cstdio>

#include "cli/name_escaping.h"

namespace vantrel {
namespace {

constexpr int kHistorySize = 1000;

}  // namespace

struct LineEditor::State {
  std::function<std::string()> prompt;
  Completer completer;
  std::string promptText;
  EditLine* editLine = nullptr;
  History* history = nullptr;
};

namespace {

LineEditor::State* StateOf(EditLine* el) {
  void* data = nullptr;
  el_get(el, EL_CLIENTDATA, &data);
  return static_cast<LineEditor::State*>(data);
}

char* Prompt(EditLine* el) {
  LineEditor::State* state = StateOf(el);
  state->promptText = state->prompt();
  return state->promptText.data();
}

unsigned char Complete(EditLine* el, int) {
  LineEditor::State* state = StateOf(el);
  const LineInfo* info = el_line(el);
  const std::string before(info->buffer, static_cast<size_t>(info->cursor - info->buffer));
  const size_t blank = before.find_last_of(" \t");
  const size_t wordStart = blank == std::string::npos ? 0 : blank + 1;
  const std::string typed = before.substr(wordStart);
  const std::vector<std::string> words = state->completer(before, wordStart);
  if (words.empty()) return CC_ERROR;
  std::string chosen = CommonStart(words);
  if (words.size() == 1 && chosen.back() != '/') chosen += ' ';
  // The names may differ from what was typed in case only: the whole word is replaced.
  if (chosen.size() > typed.size()) {
    el_deletestr(el, static_cast<int>(typed.size()));
    el_insertstr(el, chosen.c_str());
    return CC_REFRESH;
  }
  if (words.size() == 1) return CC_NORM;
  // Several, and nothing more in common: show them under the line.
  std::fputc('\n', stdout);
  for (const std::string& w : words) std::printf("%s  ", EscapedText(w).c_str());
  std::fputc('\n', stdout);
  std::fflush(stdout);
  return CC_REDISPLAY;
}

}  // namespace

std::string CommonStart(const std::vector<std::string>& words) {
  if (words.empty()) return {};
  std::string common = words.front();
  for (const std::string& w : words) {
    size_t n = 0;
    while (n < common.size() && n < w.size() && common[n] == w[n]) ++n;
    common.resize(n);
  }
  return common;
}

LineEditor::LineEditor(std::function<std::string()> prompt, Completer completer) : m_state(std::make_unique<State>()) {
  m_state->prompt = std::move(prompt);
  m_state->completer = std::move(completer);
  m_state->editLine = el_init("vantrel", stdin, stdout, stderr);
  m_state->history = history_init();
  HistEvent event;
  history(m_state->history, &event, H_SETSIZE, kHistorySize);
  EditLine* el = m_state->editLine;
  el_set(el, EL_CLIENTDATA, m_state.get());
  el_set(el, EL_EDITOR, "emacs");
  el_set(el, EL_PROMPT, &Prompt);
  el_set(el, EL_HIST, history, m_state->history);
  el_set(el, EL_ADDFN, "vantrel-complete", "complete a command or a name", &Complete);
  el_set(el, EL_BIND, "^I", "vantrel-complete", nullptr);
  el_source(el, nullptr);  // the user's ~/.editrc
}

LineEditor::~LineEditor() {
  el_end(m_state->editLine);
  history_end(m_state->history);
}

std::optional<std::string> LineEditor::ReadLine() {
  int count = 0;
  const char* line = el_gets(m_state->editLine, &count);
  if (!line || count <= 0) return std::nullopt;
  std::string text(line, static_cast<size_t>(count));
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

void LineEditor::Remember(const std::string& line) {
  HistEvent event;
  history(m_state->history, &event, H_ENTER, line.c_str());
}

}  // namespace vantrel
