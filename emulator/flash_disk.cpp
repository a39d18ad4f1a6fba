/*
 * Keeps the emulated disk as a tree of nodes and answers operations on paths with status codes.
 * Locate splits a path and lets Walk follow its directories; the operations then decide from the
 * parent, node and name found. Entries come in through Place and go out through Erase, which keep
 * tree, free space and host folder in step. The host is changed first, so when it refuses a
 * change, the tree stays as it was and HostStatus turns the errno into a device status.
 */
#include "emulator/flash_disk.h"

#include <cerrno>
#include <cstdio>
#include <utility>

#include "common/dos_name_rules.h"
#include "emulator/dos_host_time.h"
#include "emulator/reply.h"

namespace vsim {
namespace {

bool IsDot(const std::string& part) { return part == "."; }
bool IsDotDot(const std::string& part) { return part == ".."; }

std::string FillName(int number) {
  char name[16];
  std::snprintf(name, sizeof name, "FL%06d.DAT", number);
  return name;
}

}  // namespace

FlashDisk::FlashDisk(uint32_t sizeBytes) : m_space(sizeBytes), m_clock(HostNow) {}

bool FlashDisk::AttachHostFolder(const std::string& root, std::string* error) {
  auto host = std::make_unique<HostFolder>();
  if (!host->Open(root, error)) return false;
  // The folder is loaded into a fresh tree and a fresh space account of the same size, so a failed
  // load returns with the present disk untouched.
  auto tree = DiskNode::NewDirectory("", 0, 0);
  DiskSpace space(m_space.SizeBytes());
  std::vector<std::string> leftOut;
  if (!host->Load(*tree, space, leftOut, error)) return false;
  m_root = std::move(tree);
  // The assignment above destroyed the old tree, so m_current must be aimed at the new root before
  // anything uses it.
  m_current = m_root.get();
  m_space = space;
  m_leftOut = std::move(leftOut);
  m_host = std::move(host);
  return true;
}

uint16_t FlashDisk::Delete(std::string_view path) {
  Location where;
  if (const uint16_t s = Locate(path, where)) return s;
  if (!where.node) return status::kFileNotFound;
  if (where.node->IsDirectory() || where.node->IsReadOnly()) return status::kAccessDenied;
  return Erase(*where.node);
}

uint16_t FlashDisk::MakeDirectory(std::string_view path) {
  Location where;
  if (const uint16_t s = Locate(path, where)) return s;
  // This also catches the root, whose Location has a node but no parent, so *where.parent below is
  // there to be used.
  if (where.node) return status::kAccessDenied;
  const q417::DosDateTime now = m_clock();
  const uint16_t s = Place(*where.parent, DiskNode::NewDirectory(where.name, q417::DosDate(now), q417::DosTime(now)));
  // DOS refuses to make a directory under a name that exists with "access denied".
  return s == status::kFileExists ? status::kAccessDenied : s;
}

uint16_t FlashDisk::RemoveDirectory(std::string_view path) {
  Location where;
  if (const uint16_t s = Locate(path, where)) return s;
  if (!where.node || !where.node->IsDirectory()) return status::kPathNotFound;
  // Tested first, so the root answers kCurrentDirectory while it is current and kAccessDenied
  // otherwise. A directory above the current one has a child and is refused below, so m_current is
  // not left pointing at a destroyed node.
  if (where.node == m_current) return status::kCurrentDirectory;
  if (where.node == m_root.get() || !where.node->Children().empty()) return status::kAccessDenied;
  return Erase(*where.node);
}

uint16_t FlashDisk::ChangeDirectory(std::string_view path) {
  Location where;
  if (const uint16_t s = Locate(path, where)) return s;
  if (!where.node || !where.node->IsDirectory()) return status::kPathNotFound;
  m_current = where.node;
  return status::kOk;
}

uint16_t FlashDisk::Copy(std::string_view from, std::string_view to) {
  Location source, target;
  if (const uint16_t s = Locate(from, source)) return s;
  if (!source.node) return status::kFileNotFound;
  if (source.node->IsDirectory()) return status::kAccessDenied;
  if (const uint16_t s = Locate(to, target)) return s;
  if (target.node) return status::kFileExists;
  const DiskNode& file = *source.node;
  const uint8_t attributes = (file.Attributes() & ~attribute::kReadOnly) | attribute::kArchive;
  return Place(*target.parent, DiskNode::NewFile(target.name, file.Contents(), file.Date(), file.Time(), attributes));
}

uint16_t FlashDisk::Rename(std::string_view from, std::string_view to) {
  Location source, target;
  if (const uint16_t s = Locate(from, source)) return s;
  if (!source.node) return status::kFileNotFound;
  DiskNode* node = source.node;
  if (node == m_root.get()) return status::kAccessDenied;
  if (const uint16_t s = Locate(to, target)) return s;
  // The target name is upper-cased before the lookup, so renaming A.TXT to a.txt finds the file
  // itself and is refused as existing.
  if (target.node) return status::kFileExists;
  // Moving a directory would also have to move its ".." entry: DOS does not do it.
  if (node->IsDirectory() && target.parent != node->Parent()) return status::kAccessDenied;
  if (m_host) {
    if (const int err = m_host->Move(*node, *target.parent, target.name)) return HostStatus(err);
  }
  // Ownership passes through owned, so the node itself lives on and m_current stays valid if it is
  // the directory being renamed.
  std::unique_ptr<DiskNode> owned = node->Parent()->Take(node);
  owned->Rename(target.name);
  target.parent->Add(std::move(owned));
  return status::kOk;
}

uint16_t FlashDisk::List(std::string_view path, std::vector<q417::DirEntry>& entries) const {
  entries.clear();
  DosPath parsed;
  if (const uint16_t s = ParseDosPath(path, parsed)) return s;
  // Wildcards count in the last part alone: for SUB\*.TXT, Walk follows the one part SUB and the
  // pattern is matched against its children.
  if (!parsed.parts.empty() && q417::HasDosWildcards(parsed.parts.back())) {
    const std::string& pattern = parsed.parts.back();
    if (!q417::IsDosPattern(pattern)) return status::kPathNotFound;
    DiskNode* dir = nullptr;
    if (const uint16_t s = Walk(parsed, parsed.parts.size() - 1, dir)) return s;
    for (const auto& child : dir->Children()) {
      if (q417::DosPatternMatches(pattern, child->Name())) entries.push_back(child->Entry());
    }
    return status::kOk;
  }
  Location where;
  if (const uint16_t s = Locate(path, where)) return s;
  if (!where.node) return status::kPathNotFound;
  if (!where.node->IsDirectory()) {
    entries.push_back(where.node->Entry());
    return status::kOk;
  }
  for (const auto& child : where.node->Children()) entries.push_back(child->Entry());
  return status::kOk;
}

uint16_t FlashDisk::Format(const DiskGeometry& geometry) {
  const uint16_t s = EraseContents(*m_root);
  // Whatever is left of the old tree, the current directory may be gone with the rest.
  m_current = m_root.get();
  if (s != status::kOk) return s;
  m_geometry = geometry.AllZero() ? kStandardGeometry : geometry;
  return status::kOk;
}

uint16_t FlashDisk::ReadFile(std::string_view path, q417::DirEntry& entry, std::vector<uint8_t>& contents) const {
  Location where;
  if (const uint16_t s = Locate(path, where)) return s;
  if (!where.node) return status::kFileNotFound;
  if (where.node->IsDirectory()) return status::kAccessDenied;
  entry = where.node->Entry();
  contents = where.node->Contents();
  return status::kOk;
}

uint16_t FlashDisk::CheckWrite(std::string_view path, uint64_t size) const {
  Location where;
  if (const uint16_t s = Locate(path, where)) return s;
  return CheckWrite(where, size);
}

uint16_t FlashDisk::CheckWrite(const Location& where, uint64_t size) const {
  if (where.node && (where.node->IsDirectory() || where.node->IsReadOnly())) return status::kAccessDenied;
  const uint64_t old = where.node ? where.node->Contents().size() : 0;
  return m_space.FitsReplacing(size, old) ? status::kOk : status::kDiskFull;
}

uint16_t FlashDisk::WriteFile(std::string_view path, std::vector<uint8_t> contents, uint16_t date, uint16_t time,
                              uint8_t attributes) {
  Location where;
  if (const uint16_t s = Locate(path, where)) return s;
  if (const uint16_t s = CheckWrite(where, contents.size())) return s;
  auto file = DiskNode::NewFile(where.name, std::move(contents), date, time, attributes);
  if (!where.node) return Place(*where.parent, std::move(file));
  const DiskNode& old = *where.node;
  // The host keeps the file under the name it had there, which may differ in case.
  file->SetHostName(old.HostName());
  if (m_host) {
    if (const int err = m_host->ReplaceFile(*where.parent, *file)) return HostStatus(err);
  }
  // Both sizes must be read before Replace takes over the new file and puts it in the old one's
  // place. The old room is given back first, so a file that fits only by replacing the old one
  // does not overdraw the space.
  m_space.Give(old.Contents().size());
  m_space.Take(file->Contents().size());
  where.parent->Replace(&old, std::move(file));
  return status::kOk;
}

uint16_t FlashDisk::AddFile(std::string_view path, std::vector<uint8_t> contents, uint16_t date, uint16_t time,
                            uint8_t attributes) {
  Location where;
  if (const uint16_t s = Locate(path, where)) return s;
  if (where.node) return status::kFileExists;
  return Place(*where.parent, DiskNode::NewFile(where.name, std::move(contents), date, time, attributes));
}

uint16_t FlashDisk::Fill(std::string_view directory, int count) {
  DosPath parsed;
  if (const uint16_t s = ParseDosPath(directory, parsed)) return s;
  DiskNode* dir = nullptr;
  if (const uint16_t s = Walk(parsed, parsed.parts.size(), dir)) return s;
  const q417::DosDateTime now = m_clock();
  // number runs over the names tried, made over the files created: with FL000001.DAT present, a
  // count of 2 creates FL000002.DAT and FL000003.DAT. Files made before a failure stay on the
  // disk.
  for (int number = 1, made = 0; made < count; ++number) {
    // Number 1000000 would need seven digits and so a base name of nine characters, one more than
    // DOS allows.
    if (number > kMaxFillFiles) return status::kDiskFull;
    const std::string name = FillName(number);
    if (dir->Find(name)) continue;
    if (const uint16_t s =
            Place(*dir, DiskNode::NewFile(name, {}, q417::DosDate(now), q417::DosTime(now), attribute::kArchive))) {
      return s;
    }
    ++made;
  }
  return status::kOk;
}

std::optional<q417::DirEntry> FlashDisk::Stat(std::string_view path) const {
  Location where;
  if (Locate(path, where) != status::kOk || !where.node) return std::nullopt;
  return where.node->Entry();
}

std::optional<std::vector<uint8_t>> FlashDisk::Contents(std::string_view path) const {
  Location where;
  if (Locate(path, where) != status::kOk || !where.node || where.node->IsDirectory()) return std::nullopt;
  return where.node->Contents();
}

std::string FlashDisk::CurrentDirectory() const {
  std::string path;
  // Built from the innermost name outwards: \SUB first, then \DIR\SUB. The root has no parent and
  // adds nothing, which leaves the path empty there.
  for (const DiskNode* n = m_current; n->Parent(); n = n->Parent()) path.insert(0, "\\" + n->Name());
  return path.empty() ? "\\" : path;
}

// Success does not mean that the entry exists: node is null when the directory was found but holds
// no such name, and callers test for it. parent is null just for the root, which has its node set,
// so a null node comes with a usable parent. On failure where stays blank.
uint16_t FlashDisk::Locate(std::string_view path, Location& where) const {
  where = Location{};
  DosPath parsed;
  if (const uint16_t s = ParseDosPath(path, parsed)) return s;
  DiskNode* dir = nullptr;
  const size_t count = parsed.parts.size();
  // For DIR\X, Walk follows DIR and X is looked up; for DIR\.. it follows both parts; for A: there
  // are no parts, and the start directory itself is meant.
  const bool named = count > 0 && !IsDot(parsed.parts.back()) && !IsDotDot(parsed.parts.back());
  // "." and ".." at the end name a directory that is there; only a real name can be new.
  if (const uint16_t s = Walk(parsed, named ? count - 1 : count, dir)) return s;
  if (!named) {
    where.node = dir;
    where.parent = dir->Parent();
    where.name = dir->Name();
    return status::kOk;
  }
  const std::string& last = parsed.parts.back();
  if (!q417::IsDosName(last)) return status::kPathNotFound;
  where.parent = dir;
  where.name = q417::DosUpper(last);
  where.node = dir->Find(where.name);
  return status::kOk;
}

uint16_t FlashDisk::Walk(const DosPath& path, size_t count, DiskNode*& dir) const {
  dir = path.absolute ? m_root.get() : m_current;
  for (size_t i = 0; i < count; ++i) {
    const std::string& part = path.parts[i];
    if (IsDot(part)) continue;
    if (IsDotDot(part)) {
      if (!dir->Parent()) return status::kPathNotFound;
      dir = dir->Parent();
      continue;
    }
    if (!q417::IsDosName(part)) return status::kPathNotFound;
    DiskNode* next = dir->Find(q417::DosUpper(part));
    if (!next || !next->IsDirectory()) return status::kPathNotFound;
    dir = next;
  }
  return status::kOk;
}

// Callers have already made sure that dir has no entry of that name. The size is read up front
// because node is given away at the end.
uint16_t FlashDisk::Place(DiskNode& dir, std::unique_ptr<DiskNode> node) {
  const size_t bytes = node->Contents().size();
  if (!m_space.Fits(bytes)) return status::kDiskFull;
  if (m_host) {
    // This can fail with EEXIST although the tree has no such name: a host entry left out while
    // loading is still in the folder.
    const int err = node->IsDirectory() ? m_host->CreateDirectory(dir, *node) : m_host->CreateFile(dir, *node);
    if (err) return HostStatus(err);
  }
  m_space.Take(bytes);
  dir.Add(std::move(node));
  return status::kOk;
}

uint16_t FlashDisk::Erase(DiskNode& node) {
  if (m_host) {
    if (const int err = m_host->Remove(node)) return HostStatus(err);
  }
  // The size must be read before Take: the pointer it returns is dropped, which destroys node.
  m_space.Give(node.Contents().size());
  node.Parent()->Take(&node);
  return status::kOk;
}

uint16_t FlashDisk::EraseContents(DiskNode& dir) {
  uint16_t first = status::kOk;
  // Erase changes the child list, so the second loop runs over a copy of the pointers.
  std::vector<DiskNode*> children;
  for (const auto& child : dir.Children()) children.push_back(child.get());
  for (DiskNode* child : children) {
    uint16_t s = child->IsDirectory() ? EraseContents(*child) : status::kOk;
    // A directory is erased once its contents are gone. If A\X fails, A is kept too and passes on
    // the status of X, and the entries after A are still tried.
    if (s == status::kOk) s = Erase(*child);
    if (first == status::kOk) first = s;
  }
  return first;
}

uint16_t FlashDisk::HostStatus(int error) {
  switch (error) {
    case EEXIST:
      return status::kFileExists;
    case ENOENT:
    case ENOTDIR:
      return status::kPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case ELOOP:
    // A directory without children in the tree can still hold host files left out while loading;
    // removing it then ends here.
    case ENOTEMPTY:
    case EBUSY:
      return status::kAccessDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return status::kDiskFull;
    default:
      return status::kWriteFault;
  }
}

}  // namespace vsim
