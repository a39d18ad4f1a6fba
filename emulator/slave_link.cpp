/*
 * Decides from what the link name itself holds, not from what it leads to.
 */
#include "emulator/slave_link.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vsim {

bool PublishLink(const std::string& target, const std::string& link, std::string* error) {
  struct stat st {};
  // lstat does not follow the link, so one whose target is gone is still found and replaced;
  // symlink would fail on it.
  if (lstat(link.c_str(), &st) == 0) {
    if (!S_ISLNK(st.st_mode)) {
      if (error) *error = link + ": exists and is not a symbolic link";
      return false;
    }
    unlink(link.c_str());
  }
  if (symlink(target.c_str(), link.c_str()) != 0) {
    if (error) *error = "symlink " + link + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

void WithdrawLink(const std::string& target, const std::string& link) {
  char buffer[4096];
  const ssize_t n = readlink(link.c_str(), buffer, sizeof buffer - 1);
  if (n < 0) return;
  // readlink adds no terminator, hence the byte kept free above.
  buffer[n] = '\0';
  if (target == buffer) unlink(link.c_str());
}

}  // namespace vsim
