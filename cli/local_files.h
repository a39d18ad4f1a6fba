// Small PC-side file helpers: whole-file reads, and whole-file writes by a download's rules.
#pragma once

#include <string>
#include <vector>

#include "common/output_file.h"

namespace vantrel {

// Reads at most limit + 1 bytes of path (so a caller can tell "too long"); false with
// *error on failure.
bool ReadSmallFile(const std::string& path, size_t limit, std::vector<unsigned char>& bytes, std::string* error);

// A small file the program writes itself (the system file), as the library writes a
// download: a regular file is replaced only by the whole new one and keeps its permission
// bits, a link is written through, a FIFO or a terminal is written in place, a directory or
// another kind is refused. Opened before the device is asked, so a target that cannot be
// written costs nothing on the link; the temporary file goes when the object does.
class WholeFileOutput {
 public:
  // false with *error ("writing PATH: WHY")
  bool Open(const std::string& path, std::string* error);
  // Writes bytes and puts the file in place; false with *error.
  bool WriteAll(const std::vector<unsigned char>& bytes, std::string* error);

 private:
  q417::OutputFile m_file;
};

}  // namespace vantrel
