// Why something failed on the PC: the errno value and one line naming what was done and the
// path, such as "writing /home/ana/A.TXT: No space left on device".
#pragma once

#include <string>

namespace q417 {

struct PcCause {
  int error = 0;  // 0: the PC was not the cause
  std::string text;
  std::string why;  // the text after "DOING PATH: "

  bool Known() const { return error != 0; }
};

// The system's text for an errno value, such as "No space left on device". Unlike strerror,
// safe while other threads (the mount's, the reader thread) ask for theirs.
std::string ErrnoText(int error);
// "DOING PATH: the system's text for error".
PcCause CauseOf(const char* doing, const std::string& path, int error);
// "DOING PATH: why", for a refusal the system did not word (not a regular file, too little room).
PcCause CauseOf(const char* doing, const std::string& path, int error, const std::string& why);

}  // namespace q417
