#include "mount/mount_cache_folder.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "common/pc_cause.h"

namespace vantrel::mount {
namespace {

constexpr mode_t kPrivateFolder = 0700;
constexpr char kKeptFolder[] = "kept";

std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  passwd entry{};
  passwd* found = nullptr;
  std::vector<char> buffer(4096);
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
    return found->pw_dir;
  return "/tmp";
}

// Makes path (mode 0700) when missing; a directory of ours that no one else may write is fine.
bool PrivateFolder(const std::string& path, std::string* why) {
  if (::mkdir(path.c_str(), kPrivateFolder) != 0 && errno != EEXIST) {
    *why = "making " + path + ": " + q417::ErrnoText(errno);
    return false;
  }
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
      (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    *why = path + " is not a folder of your own that only you may write";
    return false;
  }
  return true;
}

std::string SafeFileName(const std::string& shown) {
  std::string name;
  for (const char c : shown) name += (c == '/' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? '_' : c;
  return name.empty() || name[0] == '.' ? "_" + name : name;
}

}  // namespace

std::string DefaultCacheBase() {
  if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && cache[0] == '/') return std::string(cache) + "/vantrel";
  return HomeFolder() + "/.cache/vantrel";
}

std::optional<CacheFolder> CacheFolder::Make(const std::string& base, std::string* why) {
  const std::string parent = std::filesystem::path(base).parent_path();
  std::error_code ignored;
  std::filesystem::create_directories(parent, ignored);
  if (!PrivateFolder(base, why)) return std::nullopt;
  std::string pattern = base + "/mount-XXXXXX";
  if (!::mkdtemp(pattern.data())) {
    *why = "making a folder in " + base + ": " + q417::ErrnoText(errno);
    return std::nullopt;
  }
  return CacheFolder(pattern);
}

std::string CacheFolder::NewWorkPath() {
  char name[32];
  std::snprintf(name, sizeof name, "/F%06u", ++m_next);
  return m_path + name;
}

std::string CacheFolder::Keep(const std::string& workPath, const std::string& shownName) {
  const std::string kept = m_path + "/" + kKeptFolder;
  std::string why;
  if (!PrivateFolder(kept, &why)) return {};
  char number[16];
  std::snprintf(number, sizeof number, "%u-", ++m_next);
  std::string target = kept + "/" + number + SafeFileName(shownName);
  if (std::rename(workPath.c_str(), target.c_str()) != 0) return {};
  m_keeps = true;
  return target;
}

void CacheFolder::Finish() {
  std::error_code ignored;
  if (!m_keeps) std::filesystem::remove_all(m_path, ignored);
}

}  // namespace vantrel::mount
