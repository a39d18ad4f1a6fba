// The mount's private cache: BASE/mount-XXXXXX (mode 0700) under the user's cache folder,
// holding a copy of each open file, and under kept/ the files whose upload failed, which
// outlive the mount so nothing written is lost.
#pragma once

#include <optional>
#include <string>

namespace vantrel::mount {

// $XDG_CACHE_HOME/vantrel, else ~/.cache/vantrel.
std::string DefaultCacheBase();

class CacheFolder {
 public:
  // Makes base (mode 0700, when missing) and a new folder in it. A base that is not a
  // directory of the user's own, or that others may write, is refused: *why says so.
  static std::optional<CacheFolder> Make(const std::string& base, std::string* why);

  const std::string& Path() const { return m_path; }
  // A path for a new copy; no file is made.
  std::string NewWorkPath();
  // Moves a copy whose upload failed to kept/ under a name shown after the device's (any
  // '/' or control character replaced); its new path, or "" when it could not be moved.
  std::string Keep(const std::string& workPath, const std::string& shownName);
  // Removes the folder unless it keeps files.
  void Finish();

 private:
  explicit CacheFolder(std::string path) : m_path(std::move(path)) {}
  std::string m_path;
  unsigned m_next = 0;
  bool m_keeps = false;
};

}  // namespace vantrel::mount
