// A shell line as words: blanks separate them, '...' and "..." keep blanks inside one, and '#'
// at the start of a word begins a comment. A backslash is an ordinary character: it separates
// the parts of device paths.
#pragma once

#include <string>
#include <vector>

namespace vantrel {

// false with *error for a quote left open.
bool SplitWords(const std::string& line, std::vector<std::string>& words, std::string* error);

// The device folder after `cd operand` from current (both UTF-8 with '\', from the root):
// "." and ".." followed, letters upper-cased as the device stores them.
std::string FolderAfterChange(const std::string& current, const std::string& operand);

}  // namespace vantrel
