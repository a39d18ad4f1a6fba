// Small PC-side file helpers: whole-file reads and writes that never leave half a file.
#pragma once

#include <string>
#include <vector>

namespace vantrel {

// Reads at most limit + 1 bytes of path (so a caller can tell "too long"); false with
// *error on failure.
bool ReadSmallFile(const std::string& path, size_t limit, std::vector<unsigned char>& bytes, std::string* error);

// Writes bytes to a new file beside path and renames it over path: either the whole new file
// is there afterwards or the old one is untouched.
bool WriteWholeFile(const std::string& path, const std::vector<unsigned char>& bytes, std::string* error);

}  // namespace vantrel
