/*
 * Mirrors the device's disk in a host folder: loads the folder into a tree of DiskNodes, then
 * repeats single changes of that tree on the host. Open must succeed first, since OpenDirectory
 * starts from m_root and walks down by host names. The methods that change the host answer 0 or an
 * errno. New files are written under a temporary name and renamed into place, and Restamp then
 * puts back the directory's own date, which the change has altered.
 */
#include "emulator/host_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/dos_name_rules.h"
#include "emulator/dos_host_time.h"

namespace vsim {
namespace {

// O_NOFOLLOW refuses a symbolic link in the last part of a name. Directories below the root are
// opened one name at a time, so a link at any level is refused.
constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

void StampTimes(timespec (&times)[2], const DiskNode& node) {
  times[0].tv_sec = times[1].tv_sec = q417::LocalTimeFromDos(node.Date(), node.Time());
  times[0].tv_nsec = times[1].tv_nsec = 0;
}

// Reads a whole regular file; false with errno set.
bool ReadContents(int dirFd, const char* name, std::vector<uint8_t>& contents) {
  // O_NONBLOCK: should the entry have become a FIFO since it was looked at, do not hang.
  UniqueFd fd(openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd.Valid()) return false;
  struct stat st {};
  if (fstat(fd.Get(), &st) != 0) return false;
  if (!S_ISREG(st.st_mode)) {
    errno = EINVAL;
    return false;
  }
  // The size from fstat is the upper bound: bytes added since are not read, and a file shrunk from
  // 100 to 60 bytes ends at the zero read and is cut to 60.
  contents.resize(static_cast<size_t>(st.st_size));
  size_t done = 0;
  while (done < contents.size()) {
    const ssize_t n = read(fd.Get(), contents.data() + done, contents.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  contents.resize(done);
  return true;
}

bool WriteAll(int fd, const std::vector<uint8_t>& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = EIO;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Renames without replacing; 0 or errno. Filesystems without RENAME_NOREPLACE get a look
// first: the folder is ours while the device runs, so nobody races the look.
int RenameNoReplace(int fromFd, const char* from, int toFd, const char* to) {
  if (renameat2(fromFd, from, toFd, to, RENAME_NOREPLACE) == 0) return 0;
  // EINVAL is what a filesystem without the flag answers, ENOSYS a kernel without the call; other
  // errors, EEXIST among them, are final.
  if (errno != EINVAL && errno != ENOSYS) return errno;
  struct stat st {};
  if (fstatat(toFd, to, &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
  return renameat(fromFd, from, toFd, to) == 0 ? 0 : errno;
}

}  // namespace

bool HostFolder::Open(const std::string& root, std::string* error) {
  m_root = UniqueFd(open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (m_root.Valid()) return true;
  // Not made for the user: a mistyped name would start an empty device in a new folder.
  if (!error) return false;
  if (errno == ENOENT) *error = root + ": no such folder; the disk's folder must exist (mkdir it first)";
  else if (errno == ENOTDIR) *error = root + ": not a folder; the disk's folder must be an existing folder";
  else *error = root + ": " + std::strerror(errno);
  return false;
}

bool HostFolder::Load(DiskNode& root, DiskSpace& space, std::vector<std::string>& leftOut, std::string* error) {
  int err = 0;
  const UniqueFd fd = OpenDirectory(root, err);
  if (fd.Valid() && LoadDirectory(fd.Get(), root, "", 0, space, leftOut)) return true;
  // OpenDirectory reports through err, LoadDirectory through errno, so the descriptor's validity
  // tells which of them failed.
  if (error) *error = std::string("host folder: ") + std::strerror(fd.Valid() ? errno : err);
  return false;
}

bool HostFolder::LoadDirectory(int fd, DiskNode& dir, const std::string& path, int depth, DiskSpace& space,
                               std::vector<std::string>& leftOut) {
  // closedir closes the descriptor its stream was made from, while fd is still needed below for
  // fstatat and openat. So the stream gets a duplicate, and listFd lets go of it once the stream
  // owns it.
  UniqueFd listFd(dup(fd));
  DIR* stream = listFd.Valid() ? fdopendir(listFd.Get()) : nullptr;
  if (!stream) return false;
  listFd.Release();
  std::vector<std::string> names;
  while (const dirent* entry = readdir(stream)) {
    // Dot names are the host's hidden files (and our own temporary ones): not 8.3 anyway.
    if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
  }
  closedir(stream);
  // Sorting makes the tree independent of readdir's order and settles which of two names differing
  // in case is kept: A.TXT sorts before a.txt, so a.txt is the one left out.
  std::sort(names.begin(), names.end());

  for (const std::string& name : names) {
    const std::string where = path.empty() ? name : path + "/" + name;
    auto leave = [&leftOut, &where](const std::string& why) { leftOut.push_back(where + ": " + why); };
    if (!q417::IsDosName(name)) {
      leave("not an 8.3 name");
      continue;
    }
    const std::string deviceName = q417::DosUpper(name);
    if (dir.Find(deviceName)) {
      leave("same name as another but for case");
      continue;
    }
    struct stat st {};
    if (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      leave(std::strerror(errno));
      continue;
    }
    const q417::DosDateTime stamp = q417::DosFromLocalTime(st.st_mtime);
    if (S_ISDIR(st.st_mode)) {
      // The root is listed at depth 0, so directories nest at most kMaxDepth levels below it. This
      // bounds the recursion and the descriptors held open on the way down.
      if (depth >= kMaxDepth) {
        leave("too deep");
        continue;
      }
      UniqueFd child(openat(fd, name.c_str(), kDirectoryFlags));
      if (!child.Valid()) {
        leave(std::strerror(errno));
        continue;
      }
      auto node = DiskNode::NewDirectory(deviceName, q417::DosDate(stamp), q417::DosTime(stamp));
      node->SetHostName(name);
      // A directory that cannot be listed stays off the disk: the device could not show it.
      if (!LoadDirectory(child.Get(), *node, where, depth + 1, space, leftOut)) {
        // LoadDirectory fails before it reads any entry, so no space was taken for a directory
        // dropped here.
        leave(std::strerror(errno));
        continue;
      }
      dir.Add(std::move(node));
    } else if (S_ISREG(st.st_mode)) {
      if (!space.Fits(static_cast<uint64_t>(st.st_size))) {
        leave("does not fit on the disk");
        continue;
      }
      std::vector<uint8_t> contents;
      if (!ReadContents(fd, name.c_str(), contents)) {
        leave(std::strerror(errno));
        continue;
      }
      // Checked again with the bytes really read, since the file may have changed size after
      // fstatat; the first check spares reading a file that is too big.
      if (!space.Fits(contents.size())) {
        leave("does not fit on the disk");
        continue;
      }
      space.Take(contents.size());
      uint8_t attributes = attribute::kArchive;
      if (!(st.st_mode & S_IWUSR)) attributes |= attribute::kReadOnly;
      auto node =
          DiskNode::NewFile(deviceName, std::move(contents), q417::DosDate(stamp), q417::DosTime(stamp), attributes);
      node->SetHostName(name);
      dir.Add(std::move(node));
    } else {
      leave(S_ISLNK(st.st_mode) ? "symbolic link, not followed" : "not a regular file");
    }
  }
  return true;
}

int HostFolder::CreateFile(const DiskNode& dir, const DiskNode& file) { return PutFile(dir, file, false); }

int HostFolder::ReplaceFile(const DiskNode& dir, const DiskNode& file) { return PutFile(dir, file, true); }

// Until the rename, the file's name shows the old contents or nothing, so a failure halfway leaves
// no partial file under it.
int HostFolder::PutFile(const DiskNode& dir, const DiskNode& file, bool replace) {
  int err = 0;
  const UniqueFd dirFd = OpenDirectory(dir, err);
  if (!dirFd.Valid()) return err;
  const std::string temp = TempName();
  UniqueFd fd(openat(dirFd.Get(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!fd.Valid()) return errno;
  timespec times[2];
  StampTimes(times, file);
  struct stat st {};
  bool ok = WriteAll(fd.Get(), file.Contents()) && futimens(fd.Get(), times) == 0;
  // Write permission can go while the file is still open, as the descriptor keeps its access. Mode
  // 0644 becomes 0444.
  if (ok && file.IsReadOnly()) ok = fstat(fd.Get(), &st) == 0 && fchmod(fd.Get(), st.st_mode & ~0222) == 0;
  // Some filesystems report a failed write as late as close, so its result counts; Release keeps
  // fd from closing it twice.
  if (ok) ok = close(fd.Release()) == 0;
  const char* name = file.HostName().c_str();
  if (!ok) {
    err = errno;
  } else if (replace) {
    err = renameat(dirFd.Get(), temp.c_str(), dirFd.Get(), name) == 0 ? 0 : errno;
  } else {
    // Without replacing, because the folder may hold an entry of this name that was left out of
    // the tree.
    err = RenameNoReplace(dirFd.Get(), temp.c_str(), dirFd.Get(), name);
  }
  if (err != 0) {
    unlinkat(dirFd.Get(), temp.c_str(), 0);
    return err;
  }
  Restamp(dir);
  return 0;
}

int HostFolder::CreateDirectory(const DiskNode& dir, const DiskNode& sub) {
  int err = 0;
  const UniqueFd dirFd = OpenDirectory(dir, err);
  if (!dirFd.Valid()) return err;
  if (mkdirat(dirFd.Get(), sub.HostName().c_str(), 0777) != 0) return errno;
  timespec times[2];
  StampTimes(times, sub);
  utimensat(dirFd.Get(), sub.HostName().c_str(), times, AT_SYMLINK_NOFOLLOW);
  Restamp(dir);
  return 0;
}

int HostFolder::Remove(const DiskNode& node) {
  if (!node.Parent()) return EBUSY;
  int err = 0;
  const UniqueFd dirFd = OpenDirectory(*node.Parent(), err);
  if (!dirFd.Valid()) return err;
  if (unlinkat(dirFd.Get(), node.HostName().c_str(), node.IsDirectory() ? AT_REMOVEDIR : 0) != 0) return errno;
  Restamp(*node.Parent());
  return 0;
}

int HostFolder::Move(const DiskNode& node, const DiskNode& toDir, const std::string& toName) {
  if (!node.Parent()) return EBUSY;
  int err = 0;
  const UniqueFd fromFd = OpenDirectory(*node.Parent(), err);
  if (!fromFd.Valid()) return err;
  const UniqueFd toFd = OpenDirectory(toDir, err);
  if (!toFd.Valid()) return err;
  err = RenameNoReplace(fromFd.Get(), node.HostName().c_str(), toFd.Get(), toName.c_str());
  if (err != 0) return err;
  Restamp(*node.Parent());
  if (&toDir != node.Parent()) Restamp(toDir);
  return 0;
}

UniqueFd HostFolder::OpenDirectory(const DiskNode& dir, int& error) const {
  std::vector<const std::string*> names;
  for (const DiskNode* n = &dir; n->Parent(); n = n->Parent()) names.push_back(&n->HostName());
  UniqueFd fd(openat(m_root.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.Valid()) error = errno;
  // names was gathered from the inside out, so \DIR\SUB is opened as DIR, then SUB. errno is saved
  // before the assignment closes the directory above, which could change it.
  for (auto it = names.rbegin(); fd.Valid() && it != names.rend(); ++it) {
    const int next = openat(fd.Get(), (*it)->c_str(), kDirectoryFlags);
    if (next < 0) error = errno;
    fd = UniqueFd(next);
  }
  return fd;
}

void HostFolder::Restamp(const DiskNode& dir) const {
  if (!dir.Parent()) return;
  int err = 0;
  const UniqueFd parentFd = OpenDirectory(*dir.Parent(), err);
  if (!parentFd.Valid()) return;
  timespec times[2];
  StampTimes(times, dir);
  // Only the time shown in a later run suffers if this fails: nothing to report.
  utimensat(parentFd.Get(), dir.HostName().c_str(), times, AT_SYMLINK_NOFOLLOW);
}

std::string HostFolder::TempName() {
  // The leading dot makes LoadDirectory pass over a file left behind; process id and counter keep
  // names apart, as in .vsim-4321-1.tmp.
  return ".vsim-" + std::to_string(getpid()) + "-" + std::to_string(++m_tempCounter) + ".tmp";
}

}  // namespace vsim
