/*
 * Lets a link holder and its clients meet at a Unix socket and move bytes between them.
 * OpenSocketFolder gives a checked folder descriptor, and Listen, ConnectAt and SocketNames work
 * relative to it, so it must stay open while they run. The name SocketName derives from a port is
 * what Listen binds and ConnectAt reaches. Descriptors that are returned are the caller's to
 * close. ReadFrame keeps its progress in the caller's FrameSplitter, so each connection needs a
 * splitter of its own.
 */
#include "cli/holder_socket.h"
#include "common/pc_cause.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vantrel::holder {
namespace {

constexpr char kFolderName[] = "vantrel";
constexpr char kTtyPrefix[] = "tty-";
constexpr char kPathPrefix[] = "path-";
constexpr int kBacklog = 16;

// The folder's descriptor stands for its path: an address stays short however deep the
// runtime folder is (sun_path holds 108 bytes), and the folder checked is the one used.
bool AddressOf(int folderFd, const std::string& name, sockaddr_un* address) {
  const std::string path = "/proc/self/fd/" + std::to_string(folderFd) + "/" + name;
  // The size leaves out the ending zero, so equality is already too long: of 108 bytes a path may
  // use 107.
  if (path.size() >= sizeof address->sun_path) return false;
  std::memset(address, 0, sizeof *address);
  address->sun_family = AF_UNIX;
  std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
  return true;
}

uint64_t Fnv1a(const std::string& text) {
  uint64_t hash = 14695981039346656037ull;
  for (const unsigned char c : text) hash = (hash ^ c) * 1099511628211ull;
  return hash;
}

}  // namespace

int OpenSocketFolder(bool create, std::string* why) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || runtime[0] != '/') {
    *why = "XDG_RUNTIME_DIR names no folder, where link holders listen";
    return -1;
  }
  const std::string path = std::string(runtime) + "/" + kFolderName;
  if (create && ::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    *why = path + ": " + q417::ErrnoText(errno);
    return -1;
  }
  // O_NOFOLLOW refuses a symbolic link in the folder's place. An O_PATH descriptor serves to look
  // names up, not to list them.
  const int fd = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    *why = path + ": " + q417::ErrnoText(errno);
    return -1;
  }
  struct stat st {};
  // Checked on the open descriptor, so a folder swapped in at the path later changes nothing. One
  // bit for group or others is enough to refuse: 0750 & 077 leaves 050.
  if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
    ::close(fd);
    *why = path + " is not a folder of yours closed to others (chmod 700)";
    return -1;
  }
  return fd;
}

std::string SocketName(const std::string& portPath) {
  struct stat st {};
  // stat follows links, so a by-id link to device 188:0 gives tty-188-0, as the device's own path
  // does. A port that is missing at this moment gets the hashed name.
  if (::stat(portPath.c_str(), &st) == 0 && S_ISCHR(st.st_mode))
    return kTtyPrefix + std::to_string(major(st.st_rdev)) + "-" + std::to_string(minor(st.st_rdev));
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(Fnv1a(portPath)));
  return kPathPrefix + std::string(hex);
}

int Listen(int folderFd, const std::string& name, std::string* why) {
  sockaddr_un address;
  if (!AddressOf(folderFd, name, &address)) {
    *why = "the socket's address is too long";
    return -1;
  }
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    *why = std::string("socket: ") + q417::ErrnoText(errno);
    return -1;
  }
  // Two binds at most: the first EADDRINUSE may clear a dead entry and try again, a second is
  // reported as a bind error.
  for (int attempt = 0;; ++attempt) {
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) break;
    // A socket nobody listens at is what a killed holder left.
    if (errno == EADDRINUSE && attempt == 0) {
      const int other = ConnectAt(folderFd, name);
      if (other < 0) {
        ::unlinkat(folderFd, name.c_str(), 0);
        continue;
      }
      ::close(other);
      *why = "another link holder serves this port";
    } else {
      *why = std::string("bind: ") + q417::ErrnoText(errno);
    }
    ::close(fd);
    return -1;
  }
  if (::listen(fd, kBacklog) != 0) {
    *why = std::string("listen: ") + q417::ErrnoText(errno);
    ::close(fd);
    ::unlinkat(folderFd, name.c_str(), 0);
    return -1;
  }
  return fd;
}

int ConnectAt(int folderFd, const std::string& name) {
  sockaddr_un address;
  if (!AddressOf(folderFd, name, &address)) return -1;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

std::vector<std::string> SocketNames(int folderFd) {
  std::vector<std::string> names;
  // Listing needs a readable descriptor, which folderFd is not, so the same folder is opened again
  // through it.
  const int fd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return names;
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return names;
  }
  while (const dirent* d = ::readdir(dir)) {
    const std::string name = d->d_name;
    // The entry alone does not show that a holder still listens there; only a connection tells.
    if (name.rfind(kTtyPrefix, 0) == 0 || name.rfind(kPathPrefix, 0) == 0) names.push_back(name);
  }
  ::closedir(dir);
  return names;
}

bool PeerIsUser(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::geteuid();
}

bool SendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // Without MSG_NOSIGNAL a peer that hung up would end this process with SIGPIPE instead of
    // making send fail.
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool ReadFrame(int fd, FrameSplitter& splitter, std::string* body) {
  for (;;) {
    bool broken = false;
    // Asked before reading: an earlier read may have brought several frames, and another read
    // could block while one is waiting.
    if (splitter.Next(body, &broken)) return true;
    if (broken) return false;
    char buffer[65536];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    splitter.Feed(std::string_view(buffer, static_cast<size_t>(n)));
  }
}

}  // namespace vantrel::holder
