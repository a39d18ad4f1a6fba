/*
 * Works on text alone, without asking the device: one function cuts a typed line into words, the
 * other computes the folder a cd leads to. They share no state.
 */
#include "cli/shell_words.h"

#include <algorithm>

#include "cli/device_names.h"

namespace vantrel {

bool SplitWords(const std::string& line, std::vector<std::string>& words, std::string* error) {
  words.clear();
  std::string word;
  bool inWord = false;
  char quote = 0;
  for (const char c : line) {
    if (quote) {
      if (c == quote) {
        quote = 0;
      } else {
        word += c;
      }
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
      continue;
    }
    if (c == '#' && !inWord) break;
    // Set before the quote is examined, so '' still gives an empty word, and a"b c"d is the one
    // word ab cd.
    inWord = true;
    if (c == '\'' || c == '"') {
      quote = c;
    } else {
      word += c;
    }
  }
  if (quote) {
    *error = std::string("a ") + quote + " is not closed";
    return false;
  }
  if (inWord) words.push_back(word);
  return true;
}

std::string FolderAfterChange(const std::string& current, const std::string& operand) {
  std::string path = operand;
  std::replace(path.begin(), path.end(), '/', '\\');
  // Drops a drive prefix: a:\doc becomes \doc, and a:doc is relative like doc.
  if (path.size() >= 2 && path[1] == ':') path.erase(0, 2);
  std::vector<std::string> parts;
  // The parts of a '\'-separated path, followed from where parts leaves off.
  const auto follow = [&parts](const std::string& folder) {
    for (size_t start = 0;;) {
      const size_t cut = folder.find('\\', start);
      const std::string part = folder.substr(start, cut == std::string::npos ? std::string::npos : cut - start);
      if (part == "..") {
        // ".." in the root stays in the root.
        if (!parts.empty()) parts.pop_back();
      } else if (!part.empty() && part != ".") {
        parts.push_back(AsciiUpper(part));
      }
      if (cut == std::string::npos) return;
      start = cut + 1;
    }
  };
  // Only a relative path starts from current: from \A\B, "..\c" gives \A\C, while "\c" gives \C.
  if (path.empty() || path[0] != '\\') follow(current);
  follow(path);
  std::string folder;
  for (const std::string& part : parts) folder += "\\" + part;
  return folder.empty() ? "\\" : folder;
}

}  // namespace vantrel
