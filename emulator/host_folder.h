// The host folder behind the flash disk: loads the tree from it once and writes every change
// through. Only plain 8.3 names are taken from or made in it, and every step goes through
// directory descriptors that refuse symbolic links, so nothing the device names can reach
// outside the folder. Files are written under a temporary name and then put in place without
// replacing anything, so a failed write leaves no partial file and never overwrites a host
// file the device did not load.
#pragma once

#include <string>
#include <vector>

#include "emulator/disk_node.h"
#include "emulator/disk_space.h"
#include "emulator/unique_fd.h"

namespace vsim {

class HostFolder {
 public:
  // Directories deeper than this are left on the host.
  static constexpr int kMaxDepth = 32;

  // The folder itself may be reached through a symbolic link: the user named it.
  bool Open(const std::string& root, std::string* error);

  // Fills root (an empty directory) from the folder. What the device cannot hold is left on
  // the host and listed in leftOut with the reason: names that are not 8.3 (hidden dot
  // names silently), a second name differing only in case, symbolic links, special files,
  // files the space does not take. False only when the folder itself cannot be read.
  bool Load(DiskNode& root, DiskSpace& space, std::vector<std::string>& leftOut, std::string* error);

  // Each returns 0, or the errno of the host's refusal, with nothing changed. dir and node
  // are in the tree; file and sub are still outside it.
  int CreateFile(const DiskNode& dir, const DiskNode& file);
  // Puts file in place of the host file of the same host name in one step: a failure leaves
  // the old one as it was.
  int ReplaceFile(const DiskNode& dir, const DiskNode& file);
  int CreateDirectory(const DiskNode& dir, const DiskNode& sub);
  // A file, or a directory that is empty on the host too.
  int Remove(const DiskNode& node);
  int Move(const DiskNode& node, const DiskNode& toDir, const std::string& toName);

 private:
  int PutFile(const DiskNode& dir, const DiskNode& file, bool replace);
  UniqueFd OpenDirectory(const DiskNode& dir, int& error) const;
  // False, with errno, when the directory cannot be listed; its entries are then not touched.
  bool LoadDirectory(int fd, DiskNode& dir, const std::string& path, int depth, DiskSpace& space,
                     std::vector<std::string>& leftOut);
  // Puts a directory's own time back after a change inside it moved its host mtime.
  void Restamp(const DiskNode& dir) const;
  std::string TempName();

  UniqueFd m_root;
  unsigned m_tempCounter = 0;
};

}  // namespace vsim
