/*
 * Turns operands typed for the device into paths to send, and names from the device into text to
 * print.
 */
#include "cli/device_names.h"

#include "cli/name_escaping.h"

namespace vantrel {

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace

// "TREE//" becomes "TREE", while "/" stops at the size test and "A:\" at the test for a colon.
std::string WithoutTrailingSeparator(const std::string& utf8) {
  std::string path = utf8;
  while (path.size() > 1 && IsSeparator(path.back()) && path[path.size() - 2] != ':') path.pop_back();
  return path;
}

std::optional<std::string> OperandPath(const std::string& utf8) { return DevicePath(WithoutTrailingSeparator(utf8)); }

bool NamesADirectory(const std::string& utf8) { return !utf8.empty() && IsSeparator(utf8.back()); }

std::string AsciiUpper(std::string utf8) {
  for (char& c : utf8)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return utf8;
}

std::string PrintedName(const std::string& cp932) { return EscapedText(ShownName(cp932)); }

}  // namespace vantrel
