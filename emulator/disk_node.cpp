/*
 * Builds the tree of files and directories and keeps it consistent. A directory owns its children
 * through m_children, which also holds their order, while m_index points at the same nodes by name
 * without owning them. Adding, replacing and taking out a child each update both, along with the
 * child's parent pointer.
 */
#include "emulator/disk_node.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace vsim {

std::unique_ptr<DiskNode> DiskNode::NewDirectory(std::string name, uint16_t date, uint16_t time) {
  std::unique_ptr<DiskNode> node(new DiskNode);
  node->m_hostName = name;
  node->m_name = std::move(name);
  node->m_date = date;
  node->m_time = time;
  node->m_attributes = attribute::kDirectory;
  return node;
}

std::unique_ptr<DiskNode> DiskNode::NewFile(std::string name, std::vector<uint8_t> contents, uint16_t date,
                                            uint16_t time, uint8_t attributes) {
  std::unique_ptr<DiskNode> node(new DiskNode);
  node->m_hostName = name;
  node->m_name = std::move(name);
  node->m_contents = std::move(contents);
  node->m_date = date;
  node->m_time = time;
  node->m_attributes = attributes & ~(attribute::kDirectory | attribute::kVolume);
  return node;
}

void DiskNode::Rename(std::string name) {
  m_hostName = name;
  m_name = std::move(name);
}

q417::DirEntry DiskNode::Entry() const {
  q417::DirEntry entry;
  entry.time = m_time;
  entry.date = m_date;
  entry.entryValue = IsDirectory() ? 0 : static_cast<uint32_t>(m_contents.size());
  entry.attributes = m_attributes;
  std::memcpy(entry.name, m_name.data(), std::min<size_t>(m_name.size(), q417::kDirEntryNameSize - 1));
  return entry;
}

DiskNode* DiskNode::Find(const std::string& name) const {
  const auto it = m_index.find(name);
  return it == m_index.end() ? nullptr : it->second;
}

// The new child goes last in the listing order. Its name must not be in the directory yet, since
// the index holds one node per name.
DiskNode* DiskNode::Add(std::unique_ptr<DiskNode> child) {
  DiskNode* added = child.get();
  added->m_parent = this;
  m_index[added->m_name] = added;
  m_children.push_back(std::move(child));
  return added;
}

// The old name leaves the index before the new one enters: both are the same name, so the other
// order would erase the new entry. Assigning over the slot destroys the old node, so pointers to
// it end here.
void DiskNode::Replace(const DiskNode* old, std::unique_ptr<DiskNode> child) {
  const auto it = std::find_if(m_children.begin(), m_children.end(), [old](const auto& c) { return c.get() == old; });
  if (it == m_children.end()) return;
  m_index.erase((*it)->m_name);
  child->m_parent = this;
  m_index[child->m_name] = child.get();
  *it = std::move(child);
}

// Hands ownership to the caller, or null when child is not in this directory. The pointer is moved
// out before the erase, which would otherwise destroy the node.
std::unique_ptr<DiskNode> DiskNode::Take(const DiskNode* child) {
  const auto it =
      std::find_if(m_children.begin(), m_children.end(), [child](const auto& c) { return c.get() == child; });
  if (it == m_children.end()) return nullptr;
  std::unique_ptr<DiskNode> taken = std::move(*it);
  m_children.erase(it);
  m_index.erase(taken->m_name);
  taken->m_parent = nullptr;
  return taken;
}

}  // namespace vsim
