#include "cli/line_editor.h"

#include <histedit.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cwchar>

#include "cli/interrupt_watch.h"
#include "cli/name_escaping.h"
#include "cli/shell_history.h"

namespace vantrel {
namespace {

// How often a wait for a key looks for a signal.
constexpr int kKeyPollMs = 100;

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

// One character from the terminal. The signals are taken by a thread of our own, so a read
// would not end for them: a hang-up or a stop request ends the input here, and a Ctrl-C at
// the prompt is forgotten (it cancels only a running command).
int ReadCharacter(EditLine*, wchar_t* out) {
  std::mbstate_t state{};
  for (;;) {
    if (Interrupted()) {
      if (InterruptSignal() != SIGINT) return 0;
      ClearInterrupt();
    }
    pollfd input{STDIN_FILENO, POLLIN, 0};
    const int ready = ::poll(&input, 1, kKeyPollMs);
    if (ready < 0 && errno != EINTR) return -1;
    if (ready <= 0) continue;
    char byte = 0;
    const ssize_t n = ::read(STDIN_FILENO, &byte, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n == 0 ? 0 : -1;
    // NOLINTNEXTLINE(concurrency-mt-unsafe): with a state of its own mbrtowc shares nothing.
    const size_t used = std::mbrtowc(out, &byte, 1, &state);
    if (used == static_cast<size_t>(-2)) continue;  // more bytes of one character to come
    if (used == static_cast<size_t>(-1)) {
      state = {};
      *out = static_cast<unsigned char>(byte);
    }
    return 1;
  }
}

// The line in the terminal's multibyte encoding. A byte that does not decode stands for itself
// (as ReadCharacter takes it), so the two conversions are each other's inverse.
std::string Narrow(const std::wstring& wide) {
  std::string text;
  std::mbstate_t state{};
  char buffer[MB_LEN_MAX];
  for (const wchar_t c : wide) {
    // NOLINTNEXTLINE(concurrency-mt-unsafe): with a state of its own wcrtomb shares nothing.
    const size_t n = std::wcrtomb(buffer, c, &state);
    if (n == static_cast<size_t>(-1)) {
      state = {};
      text += static_cast<char>(c);
    } else {
      text.append(buffer, n);
    }
  }
  return text;
}

std::wstring Wide(const std::string& text) {
  std::wstring wide;
  std::mbstate_t state{};
  for (size_t at = 0; at < text.size();) {
    wchar_t c = 0;
    // NOLINTNEXTLINE(concurrency-mt-unsafe): with a state of its own mbrtowc shares nothing.
    const size_t n = std::mbrtowc(&c, text.data() + at, text.size() - at, &state);
    if (n == static_cast<size_t>(-1) || n == static_cast<size_t>(-2)) {
      state = {};
      wide += static_cast<wchar_t>(static_cast<unsigned char>(text[at++]));
      continue;
    }
    wide += c;
    at += n == 0 ? 1 : n;
  }
  return wide;
}

unsigned char Complete(EditLine* el, int) {
  LineEditor::State* state = StateOf(el);
  // libedit keeps the line in wide characters: its narrow view counts the cursor in
  // characters, not bytes, and el_deletestr deletes characters.
  const LineInfoW* info = el_wline(el);
  const std::string before = Narrow(std::wstring(info->buffer, static_cast<size_t>(info->cursor - info->buffer)));
  const size_t blank = before.find_last_of(" \t");
  const size_t wordStart = blank == std::string::npos ? 0 : blank + 1;
  const std::string typed = before.substr(wordStart);
  const std::vector<std::string> words = state->completer(before, wordStart);
  if (words.empty()) return CC_ERROR;
  std::string chosen = CommonStart(words);
  if (words.size() == 1 && chosen.back() != '/') chosen += ' ';
  // The names may differ from what was typed in case only: the whole word is replaced.
  if (chosen.size() > typed.size()) {
    el_wdeletestr(el, static_cast<int>(Wide(typed).size()));
    el_winsertstr(el, Wide(chosen).c_str());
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
  // Characters the user types are read in the terminal's encoding.
  std::setlocale(LC_CTYPE, "");  // NOLINT(concurrency-mt-unsafe): once, before the shell runs a command
  m_state->editLine = el_init("vantrel", stdin, stdout, stderr);
  m_state->history = history_init();
  HistEvent event;
  history(m_state->history, &event, H_SETSIZE, static_cast<int>(kHistoryLines));
  EditLine* el = m_state->editLine;
  el_set(el, EL_CLIENTDATA, m_state.get());
  el_set(el, EL_EDITOR, "emacs");
  el_set(el, EL_PROMPT, &Prompt);
  el_set(el, EL_GETCFN, &ReadCharacter);
  el_set(el, EL_HIST, history, m_state->history);
  // The wide call keeps these static names; the narrow one copies them and never frees the copies.
  el_wset(el, EL_ADDFN, L"vantrel-complete", L"complete a command or a name", &Complete);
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
