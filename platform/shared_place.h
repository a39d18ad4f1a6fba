// Where the objects that hold state shared between one user's processes live: a folder only
// that user can create names in ($XDG_RUNTIME_DIR) when there is one, else POSIX shared
// memory (/dev/shm), where anyone can create any name first.
#pragma once

#include <optional>
#include <string>
#include <sys/types.h>

namespace q417 {

class SharedPlace {
 public:
  static SharedPlace PosixMemory();
  static SharedPlace Folder(std::string folder);
  // The user's runtime folder when there is one, else PosixMemory().
  static SharedPlace ForUser();
  // The user's runtime folder: `variable` ($XDG_RUNTIME_DIR), else `sessionFolder`
  // (/run/user/<uid>, where the session manager makes it), whichever is private first; so a
  // program started without the variable (cron, ssh) meets the ones of the desktop session.
  static std::optional<std::string> RuntimeFolder(const char* variable, const std::string& sessionFolder);
  // A directory owned by the effective user that nobody else may enter or write.
  static bool IsPrivateFolder(const std::string& folder);

  bool InFolder() const { return !m_folder.empty(); }
  // The file an object is, for messages: /dev/shm/NAME or FOLDER/NAME.
  std::string PathOf(const std::string& name) const;

  // Names are one plain component; a leading '/' (the POSIX spelling) is ignored. Any other
  // name fails with EINVAL. Symbolic links are never followed and opening never blocks.
  // open(2) of the object `name`: a descriptor, or -1 with errno.
  int Open(const std::string& name, int flags, mode_t mode) const;
  // Removes the name; processes that have the object open keep it.
  bool Remove(const std::string& name) const;

 private:
  explicit SharedPlace(std::string folder) : m_folder(std::move(folder)) {}

  std::string m_folder;  // empty: POSIX shared memory
};

}  // namespace q417
