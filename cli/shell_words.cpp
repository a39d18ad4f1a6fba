#include "cli/shell_words.h"

#include <algorithm>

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
  if (path.size() >= 2 && path[1] == ':') path.erase(0, 2);
  std::vector<std::string> parts;
  if (path.empty() || path[0] != '\\') {
    size_t start = 1;
    while (start < current.size()) {
      const size_t cut = current.find('\\', start);
      parts.push_back(current.substr(start, cut == std::string::npos ? std::string::npos : cut - start));
      if (cut == std::string::npos) break;
      start = cut + 1;
    }
  }
  size_t start = 0;
  while (start <= path.size()) {
    const size_t cut = path.find('\\', start);
    std::string part = path.substr(start, cut == std::string::npos ? std::string::npos : cut - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      for (char& c : part)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      parts.push_back(part);
    }
    if (cut == std::string::npos) break;
    start = cut + 1;
  }
  std::string folder;
  for (const std::string& part : parts) folder += "\\" + part;
  return folder.empty() ? "\\" : folder;
}

}  // namespace vantrel
