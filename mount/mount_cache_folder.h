// The mount's private cache: BASE/mount-XXXXXX (mode 0700) under the user's cache folder,
// holding a copy of each open file, and under kept/ the files whose upload failed, which
// outlive the mount so nothing written is lost. Its file `owner` names the process that owns
// it and is locked by that process for its whole life: a mount killed before it could clean
// up leaves a folder whose lock is free, and the next mount sweeps it (kept/ stays).
#pragma once

#include <optional>
#include <string>

namespace vantrel::mount {

// $XDG_CACHE_HOME/vantrel, else ~/.cache/vantrel.
std::string DefaultCacheBase();

// Removes from base the cache folders of mounts that ended without cleaning up: only folders
// of the user's own whose owner lock is free and whose owner (pid and start time) is gone, so
// a live mount's folder is never touched, whatever process has its pid now. Their kept/
// files stay. Errors are ignored: what stays is tried again next time.
void SweepEndedCacheFolders(const std::string& base);

class CacheFolder {
 public:
  // Makes base (mode 0700, when missing) and a new folder in it. A base that is not a
  // directory of the user's own, or that others may write, is refused: *why says so.
  static std::optional<CacheFolder> Make(const std::string& base, std::string* why);

  const std::string& Path() const { return m_path; }
  // Names the calling process as the owner: the child that serves the mount after a fork
  // (which keeps the lock, as it shares the open file).
  void TakeOwnership();
  // A path for a new copy; no file is made.
  std::string NewWorkPath();
  // Moves a copy whose upload failed to kept/ under a name shown after the device's (any
  // '/' or control character replaced); its new path, or "" when it could not be moved.
  std::string Keep(const std::string& workPath, const std::string& shownName);
  // Removes the folder unless it keeps files.
  void Finish();

 private:
  explicit CacheFolder(std::string path, int ownerFd) : m_path(std::move(path)), m_ownerFd(ownerFd) {}
  std::string m_path;
  int m_ownerFd = -1;  // locked; closed by Finish
  unsigned m_next = 0;
  bool m_keeps = false;
};

}  // namespace vantrel::mount
