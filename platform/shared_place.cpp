#include "platform/shared_place.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace q417 {
namespace {

constexpr const char* kPosixMemoryFolder = "/dev/shm";
constexpr const char* kRuntimeFolderVariable = "XDG_RUNTIME_DIR";
// Where the session manager makes each user's runtime folder, /run/user/<uid>.
const std::string kSessionFolders = "/run/user/";

// The name without its POSIX slash; empty when it is not one plain component.
std::string Plain(const std::string& name) {
  const size_t start = name.find_first_not_of('/');
  if (start == std::string::npos) return {};
  std::string plain = name.substr(start);
  if (plain == "." || plain == ".." || plain.find('/') != std::string::npos) return {};
  return plain;
}

}  // namespace

SharedPlace SharedPlace::PosixMemory() { return SharedPlace(std::string()); }

SharedPlace SharedPlace::Folder(std::string folder) { return SharedPlace(std::move(folder)); }

SharedPlace SharedPlace::ForUser() {
  const auto folder = RuntimeFolder(std::getenv(kRuntimeFolderVariable), kSessionFolders + std::to_string(::geteuid()));
  return folder ? Folder(*folder) : PosixMemory();
}

std::optional<std::string> SharedPlace::RuntimeFolder(const char* variable, const std::string& sessionFolder) {
  // A folder of another user's (a variable kept across su or setpriv) is no safer than /dev/shm.
  if (variable != nullptr && *variable == '/' && IsPrivateFolder(variable)) return std::string(variable);
  if (IsPrivateFolder(sessionFolder)) return sessionFolder;
  return std::nullopt;
}

bool SharedPlace::IsPrivateFolder(const std::string& folder) {
  struct stat st {};
  return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

std::string SharedPlace::PathOf(const std::string& name) const {
  return (InFolder() ? m_folder : std::string(kPosixMemoryFolder)) + "/" + Plain(name);
}

int SharedPlace::Open(const std::string& name, int flags, mode_t mode) const {
  const std::string plain = Plain(name);
  if (plain.empty()) {
    errno = EINVAL;
    return -1;
  }
  // O_NONBLOCK: a FIFO planted under the name must not hold us up before it is refused.
  flags |= O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
  if (!InFolder()) return ::shm_open(("/" + plain).c_str(), flags, mode);
  return ::open(PathOf(plain).c_str(), flags, mode);
}

bool SharedPlace::Remove(const std::string& name) const {
  const std::string plain = Plain(name);
  if (plain.empty()) return false;
  if (!InFolder()) return ::shm_unlink(("/" + plain).c_str()) == 0;
  return ::unlink(PathOf(plain).c_str()) == 0;
}

}  // namespace q417
