// A log file that holds what went over the wire, so only its owner may read it: opened for
// appending without ever waiting (a FIFO with no reader would block open() for good) and
// without following a link, accepted only as a regular file of the calling user, and made
// mode 0600 whatever it was.
#pragma once

#include <string>

#include "common/pc_cause.h"

namespace q417 {

// Makes writes and reads on fd wait again once a non-blocking open has shown what fd is.
bool ClearNonBlocking(int fd);

// The descriptor (blocking, close-on-exec), or -1 with *cause.
int OpenPrivateAppendFile(const std::string& path, PcCause* cause);

}  // namespace q417
