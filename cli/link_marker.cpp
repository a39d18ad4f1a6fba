#include "cli/link_marker.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace vantrel {
namespace {

// The user's runtime folder (private to the user), else a folder of our own in the home.
std::string MarkerFolder() {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) return runtime;
  const char* home = std::getenv("HOME");
  if (!home || !*home) return {};
  const std::string cache = std::string(home) + "/.cache";
  ::mkdir(cache.c_str(), 0700);
  std::string folder = cache + "/vantrel";
  ::mkdir(folder.c_str(), 0700);
  return folder;
}

std::string MarkerPath(const std::string& portPath) {
  const std::string folder = MarkerFolder();
  if (folder.empty()) return {};
  // One mark per device, however the port was named (a by-id link or the tty itself).
  char* real = ::realpath(portPath.c_str(), nullptr);
  std::string name = real ? real : portPath;
  std::free(real);
  for (char& c : name)
    if (c == '/') c = '_';
  return folder + "/vantrel-linked" + name;
}

}  // namespace

bool LinkMarked(const std::string& portPath) {
  const std::string path = MarkerPath(portPath);
  struct stat st {};
  return !path.empty() && ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void MarkLink(const std::string& portPath) {
  const std::string path = MarkerPath(portPath);
  if (path.empty()) return;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd >= 0) ::close(fd);
}

void UnmarkLink(const std::string& portPath) {
  const std::string path = MarkerPath(portPath);
  if (!path.empty()) ::unlink(path.c_str());
}

}  // namespace vantrel
