// One entry of the flash disk's tree: a file with its contents or a directory with its
// entries in directory order (the order they were made in), which is the listing order.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/dir_entry.h"

namespace vsim {

namespace attribute {
constexpr uint8_t kReadOnly = q417::kAttributeReadOnly;
constexpr uint8_t kHidden = q417::kAttributeHidden;
constexpr uint8_t kSystem = q417::kAttributeSystem;
constexpr uint8_t kVolume = q417::kAttributeVolume;
constexpr uint8_t kDirectory = q417::kAttributeDirectory;
constexpr uint8_t kArchive = q417::kAttributeArchive;
}  // namespace attribute

class DiskNode {
 public:
  // name is stored as given: callers pass it upper-cased (q417::DosUpper), as DOS stores it,
  // so comparing stored names is comparing bytes.
  static std::unique_ptr<DiskNode> NewDirectory(std::string name, uint16_t date, uint16_t time);
  // The directory and volume bits are dropped from attributes: a file is a file.
  static std::unique_ptr<DiskNode> NewFile(std::string name, std::vector<uint8_t> contents, uint16_t date,
                                           uint16_t time, uint8_t attributes);

  bool IsDirectory() const { return m_attributes & attribute::kDirectory; }
  bool IsReadOnly() const { return m_attributes & attribute::kReadOnly; }
  const std::string& Name() const { return m_name; }
  // The entry's name in the host folder: what it was loaded from, else its device name.
  const std::string& HostName() const { return m_hostName; }
  // Only while in no directory (Take it first): the directory's index is by name.
  void Rename(std::string name);
  void SetHostName(std::string hostName) { m_hostName = std::move(hostName); }
  uint16_t Date() const { return m_date; }
  uint16_t Time() const { return m_time; }
  uint8_t Attributes() const { return m_attributes; }
  const std::vector<uint8_t>& Contents() const { return m_contents; }
  DiskNode* Parent() const { return m_parent; }
  // As a listing shows it: the size as entry value for files, 0 for directories.
  q417::DirEntry Entry() const;

  // Directories only. Find takes an upper-cased name.
  DiskNode* Find(const std::string& name) const;
  DiskNode* Add(std::unique_ptr<DiskNode> child);
  std::unique_ptr<DiskNode> Take(const DiskNode* child);
  // Puts child where old is, in the directory order too; old (which has child's name) is gone.
  void Replace(const DiskNode* old, std::unique_ptr<DiskNode> child);
  const std::vector<std::unique_ptr<DiskNode>>& Children() const { return m_children; }

 private:
  DiskNode() = default;

  std::string m_name;
  std::string m_hostName;
  uint16_t m_date = 0;
  uint16_t m_time = 0;
  uint8_t m_attributes = 0;
  std::vector<uint8_t> m_contents;
  DiskNode* m_parent = nullptr;
  std::vector<std::unique_ptr<DiskNode>> m_children;
  // Name -> child, so a directory of many thousand files is still quick to fill.
  std::map<std::string, DiskNode*> m_index;
};

}  // namespace vsim
