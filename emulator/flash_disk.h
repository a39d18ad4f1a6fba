// The device's flash disk: a tree of DOS 8.3 directories and files, a current directory,
// the free space, and optionally a host folder that every change is written through to.
// Paths are CP932 byte strings with backslashes, absolute ("\X", "A:\X") or relative to the
// current directory ("X", "..\X", "A:X"). Listings hold the entries in directory order and
// show no "." and ".." entries, in subdirectories either. Each operation answers with a
// status (reply.h) and changes nothing when it refuses.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "emulator/disk_geometry.h"
#include "emulator/disk_node.h"
#include "emulator/disk_space.h"
#include "emulator/dos_path.h"
#include "emulator/host_folder.h"
#include "common/dir_entry.h"
#include "common/dos_time.h"

namespace vsim {

class FlashDisk {
 public:
  static constexpr uint32_t kDefaultSizeBytes = 4 * 1024 * 1024;
  // Free space reaches the library's callers as a signed 32-bit number.
  static constexpr uint32_t kMaxSizeBytes = 0x7FFFF800;
  // Names Fill gives its files: FL000001.DAT and on.
  static constexpr int kMaxFillFiles = 999999;
  using Clock = std::function<q417::DosDateTime()>;

  explicit FlashDisk(uint32_t sizeBytes = kDefaultSizeBytes);

  // Replaces the tree with what the host folder holds and writes every later change there.
  bool AttachHostFolder(const std::string& root, std::string* error);
  // Host entries the last attach left out, each "path: reason".
  const std::vector<std::string>& LeftOut() const { return m_leftOut; }
  // Where new directories and filled files get their time (the host's local time by default).
  void SetClock(Clock clock) { m_clock = std::move(clock); }

  uint16_t Delete(std::string_view path);
  uint16_t MakeDirectory(std::string_view path);
  uint16_t RemoveDirectory(std::string_view path);
  uint16_t ChangeDirectory(std::string_view path);
  // The copy keeps the source's time and date; it is never read-only and always archive.
  uint16_t Copy(std::string_view from, std::string_view to);
  // Files may move to another directory; a directory keeps its parent.
  uint16_t Rename(std::string_view from, std::string_view to);
  // "" or "A:" lists the current directory, "\" the root; a directory lists its entries, a
  // file itself, a pattern in the last part ("*.TXT", "A?.*") the matching entries of its
  // directory. A pattern that matches nothing gives status 0 and no entries.
  uint16_t List(std::string_view path, std::vector<q417::DirEntry>& entries) const;
  // Empties the disk and keeps the geometry (all zero: the standard one); the current
  // directory becomes the root.
  uint16_t Format(const DiskGeometry& geometry);

  // The file at path, to be sent: 0; kFileNotFound when its directory has no such entry;
  // kAccessDenied for a directory; the path's status otherwise.
  uint16_t ReadFile(std::string_view path, q417::DirEntry& entry, std::vector<uint8_t>& contents) const;
  // Whether WriteFile of `size` bytes at path would be taken now: 0; kAccessDenied for a
  // directory or a read-only file; kDiskFull when it does not fit even with the room of the
  // file it replaces given back; the path's status otherwise.
  uint16_t CheckWrite(std::string_view path, uint64_t size) const;
  // A whole new file, replacing the file of that name in its place in the directory. With a
  // host folder the new file takes the old one's place in one step.
  uint16_t WriteFile(std::string_view path, std::vector<uint8_t> contents, uint16_t date, uint16_t time,
                     uint8_t attributes);

  // A new file, for tests and for filling the disk.
  uint16_t AddFile(std::string_view path, std::vector<uint8_t> contents, uint16_t date, uint16_t time,
                   uint8_t attributes = attribute::kArchive);
  // count new empty files in directory, named FL000001.DAT and on (names that exist are
  // skipped), all with the clock's time.
  uint16_t Fill(std::string_view directory, int count);

  std::optional<q417::DirEntry> Stat(std::string_view path) const;
  std::optional<std::vector<uint8_t>> Contents(std::string_view path) const;
  // "\" or "\DIR\SUB".
  std::string CurrentDirectory() const;
  uint32_t FreeBytes() const { return m_space.FreeBytes(); }
  uint32_t SizeBytes() const { return m_space.SizeBytes(); }
  const DiskGeometry& Geometry() const { return m_geometry; }

 private:
  // What a path names.
  struct Location {
    DiskNode* parent = nullptr;  // the directory the last part is looked up in
    DiskNode* node = nullptr;    // what is there; null when nothing has that name yet
    std::string name;            // the last part, upper-cased (for a new entry)
  };

  uint16_t Locate(std::string_view path, Location& where) const;
  // Follows the first `count` parts, each of which must be a directory.
  uint16_t Walk(const DosPath& path, size_t count, DiskNode*& dir) const;
  uint16_t CheckWrite(const Location& where, uint64_t size) const;
  // Writes node through to the host and puts it into dir.
  uint16_t Place(DiskNode& dir, std::unique_ptr<DiskNode> node);
  // Removes node (a file or an empty directory) from the host and from the tree.
  uint16_t Erase(DiskNode& node);
  // Everything inside dir, deepest first; the first failure, after trying the rest.
  uint16_t EraseContents(DiskNode& dir);
  static uint16_t HostStatus(int error);

  std::unique_ptr<DiskNode> m_root = DiskNode::NewDirectory("", 0, 0);
  DiskNode* m_current = m_root.get();
  DiskSpace m_space;
  DiskGeometry m_geometry = kStandardGeometry;
  std::unique_ptr<HostFolder> m_host;
  std::vector<std::string> m_leftOut;
  Clock m_clock;
};

}  // namespace vsim
