// Small PC-side file helpers: whole-file reads, and whole-file writes by a download's rules.
#pragma once

#include <string>
#include <vector>

#include "common/output_file.h"

namespace vantrel {

// Reads at most limit + 1 bytes of path (so a caller can tell "too long"); false with
// *error on failure.
bool ReadSmallFile(const std::string& path, size_t limit, std::vector<unsigned char>& bytes, std::string* error);

// A PC path: child in the folder parent ("" the current one), with one '/' between.
std::string JoinLocal(const std::string& parent, const std::string& child);

// The names in a PC folder ("." and ".." left out), sorted; none when it cannot be read,
// with *error its errno then.
std::vector<std::string> SortedNamesIn(const std::string& folder, int* error = nullptr);

// Whether a download could write path, checked as the library will write it but without
// creating anything, so that a target that cannot be made costs nothing on the link: false
// with *problem ("cannot create /missing/dir/x: No such file or directory"). A FIFO or a
// device is not opened here: its reader would see the end of its input.
bool CheckLocalTarget(const std::string& path, std::string* problem);

// Copies the file at path to standard output; false with *error ("writing standard output:
// WHY"). Standard input the other way goes through SpoolStandardInput (input_spool.h).
bool FileToStandardOutput(const std::string& path, std::string* error);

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
