// What a PC path names for a file about to be written, and so how it is written:
//   a regular file, or nothing yet: a temporary file beside it takes its place at the end
//     (through a symbolic link: beside the file the link names, and the link stays a link);
//   a FIFO or a character device (a terminal, /dev/null): written in place, as a shell's
//     redirection would, since putting a file in its place would destroy it;
//   a regular file reached through /proc/PID/fd (/dev/stdout, /dev/fd/N): a file somebody
//     has open for us, appended to in place (the shell opened it for > or >>);
//   anything else (a directory, a socket, a block device): refused.
#pragma once

#include <sys/types.h>

#include <string>

#include "common/pc_cause.h"

namespace q417 {

enum class OutputKind { kReplace, kInPlace, kRefused };

struct OutputTarget {
  OutputKind kind = OutputKind::kRefused;
  // Replace: the file that is replaced or made (a link resolved); InPlace: the path to open.
  std::string path;
  // InPlace: a regular file, written at its end.
  bool append = false;
  // Replace: a regular file is there now, with these permission bits and this group.
  bool exists = false;
  mode_t mode = 0;
  gid_t group = 0;
  PcCause refusal;  // Refused: why
};

OutputTarget ResolveOutput(const std::string& path);

// The folder that holds path ("." for a bare name).
std::string FolderOf(const std::string& path);
std::string LastComponentOf(const std::string& path);

}  // namespace q417
