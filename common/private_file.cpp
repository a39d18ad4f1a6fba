/*
 * Opens a file for appending and returns it only once the open descriptor has passed its checks.
 * They use fstat and fchmod on the descriptor rather than the path, so a rename in between cannot
 * put another file under them.
 */
#include "common/private_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace q417 {

bool ClearNonBlocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

int OpenPrivateAppendFile(const std::string& path, PcCause* cause) {
  constexpr const char* kDoing = "opening";
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (fd < 0) {
    // Saved at once, because building the cause may change errno.
    const int error = errno;
    // ELOOP is how O_NOFOLLOW refuses a link; ENXIO a FIFO nobody reads.
    if (error == ELOOP) *cause = CauseOf(kDoing, path, error, "a symbolic link, not a regular file");
    else if (error == ENXIO) *cause = CauseOf(kDoing, path, error, "not a regular file");
    else *cause = CauseOf(kDoing, path, error);
    return -1;
  }
  struct stat st {};
  PcCause refused;
  // The order matters: the mode is changed only after the file proved regular and the caller's
  // own. A mode of 0640 or 02600 becomes 0600.
  if (::fstat(fd, &st) != 0) refused = CauseOf(kDoing, path, errno);
  else if (!S_ISREG(st.st_mode)) refused = CauseOf(kDoing, path, EINVAL, "not a regular file");
  else if (st.st_uid != ::geteuid()) refused = CauseOf(kDoing, path, EPERM, "the file belongs to another user");
  else if ((st.st_mode & 07777) != 0600 && ::fchmod(fd, 0600) != 0) refused = CauseOf("making 0600", path, errno);
  if (!refused.Known() && !ClearNonBlocking(fd)) refused = CauseOf(kDoing, path, errno);
  if (refused.Known()) {
    ::close(fd);
    *cause = refused;
    return -1;
  }
  return fd;
}

}  // namespace q417
