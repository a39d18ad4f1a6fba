/*
 * Plays a DOS device in memory as a flat map from upper-cased path to node; folders hold no list
 * of children, and a parent is found by cutting the path text. The file operations first pass one
 * gate that runs the test's hook, counts the call and may force a result, so a call that fails
 * there neither reads nor changes the map. Nothing here locks, so calls from several threads must
 * not overlap in the map.
 */
#include "fake_device.h"

#include <sys/stat.h>
#include <sys/time.h>

#include <fstream>
#include <sstream>

#include "common/cp932.h"
#include "common/device_names.h"
#include "common/dos_time.h"

namespace vantrel::mount::testing {
namespace {

// Where the last separator is that is a character of its own (a second byte may be 0x5C).
size_t LastSeparator(const std::string& path) {
  // For the bytes 5C 83 5C 2E the result is 0, not 2: 83 is a lead byte, so the 5C after it is
  // skipped as its second half. Without a separator the result is npos.
  size_t last = std::string::npos;
  for (size_t i = 0; i < path.size(); ++i) {
    const auto b = static_cast<unsigned char>(path[i]);
    if (b == '\\') last = i;
    if (q417::IsCp932LeadByte(b)) ++i;
  }
  return last;
}

std::string ParentOf(const std::string& path) {
  const size_t cut = LastSeparator(path);
  return cut == 0 ? "\\" : path.substr(0, cut);
}

// npos + 1 wraps to 0, so a path without a separator is returned whole.
std::string NameOf(const std::string& path) { return path.substr(LastSeparator(path) + 1); }

}  // namespace

void FakeDevice::AddFile(const std::string& path, const std::string& contents, uint8_t attributes) {
  Node node;
  node.contents = contents;
  node.attributes = attributes;
  m_nodes[q417::FoldedName(path)] = node;
}

void FakeDevice::AddDirectory(const std::string& path) {
  Node node;
  node.directory = true;
  node.attributes = 0x10;
  m_nodes[q417::FoldedName(path)] = node;
}

const FakeDevice::Node* FakeDevice::Find(const std::string& path) const {
  const auto found = m_nodes.find(q417::FoldedName(path));
  return found == m_nodes.end() ? nullptr : &found->second;
}

int FakeDevice::Calls() const {
  int total = 0;
  for (const auto& [name, count] : calls) total += count;
  return total;
}

int32_t FakeDevice::Called(const std::string& name) {
  // The hook runs before the count, so a call held in it is not in calls yet.
  if (onCall) onCall(name);
  ++calls[name];
  if (gone || replugged) return -1;
  const auto found = results.find(name);
  return found == results.end() ? 0 : found->second;
}

int32_t FakeDevice::List(const std::string& pattern, std::vector<DeviceEntry>& entries, int32_t* free) {
  if (int32_t r = Called("List"); r != 0) return r;
  // Only the folder part of pattern counts: \DOCS\*.TXT lists everything in \DOCS.
  const std::string directory = q417::FoldedName(ParentOf(pattern));
  if (directory != "\\" && (!Find(directory) || !Find(directory)->directory)) return 3;
  entries.clear();
  for (const auto& [path, node] : m_nodes) {
    // By ParentOf the root is its own parent, so an entry for it would otherwise list itself.
    if (ParentOf(path) != directory || path == "\\") continue;
    DeviceEntry e;
    e.name = NameOf(path);
    e.date = node.date;
    e.time = node.time;
    e.size = static_cast<uint32_t>(node.contents.size());
    e.attributes = node.attributes;
    entries.push_back(e);
  }
  *free = freeBytes;
  return 0;
}

int32_t FakeDevice::Download(const std::string& devicePath, const std::string& localPath) {
  if (int32_t r = Called("Download"); r != 0) return r;
  const Node* node = Find(devicePath);
  if (!node || node->directory) return 2;
  // The temporary stream is closed at the end of this statement; a write flushed later would
  // replace the file time set below.
  std::ofstream(localPath, std::ios::binary) << node->contents;
  const int64_t t = q417::LocalTimeFromDos(node->date, node->time);
  const timeval times[2] = {{static_cast<time_t>(t), 0}, {static_cast<time_t>(t), 0}};
  ::utimes(localPath.c_str(), times);
  if (node->attributes & 0x01) ::chmod(localPath.c_str(), 0444);
  return 0;
}

int32_t FakeDevice::Upload(const std::string& localPath, const std::string& devicePath) {
  if (int32_t r = Called("Upload"); r != 0) return r;
  const Node* old = Find(devicePath);
  if (old && (old->directory || (old->attributes & 0x01))) return 5;
  std::ifstream in(localPath, std::ios::binary);
  std::stringstream contents;
  contents << in.rdbuf();
  struct stat st {};
  ::stat(localPath.c_str(), &st);
  const q417::DosDateTime dos = q417::DosFromLocalTime(st.st_mtime);
  // A fresh node, so an overwritten file gets the default attributes and the local file's time
  // instead of its old ones.
  Node node;
  node.contents = contents.str();
  node.date = q417::DosDate(dos);
  node.time = q417::DosTime(dos);
  m_nodes[q417::FoldedName(devicePath)] = node;
  return 0;
}

int32_t FakeDevice::Delete(const std::string& devicePath) {
  if (int32_t r = Called("Delete"); r != 0) return r;
  const Node* node = Find(devicePath);
  if (!node || node->directory) return 2;
  if (node->attributes & 0x01) return 5;
  m_nodes.erase(q417::FoldedName(devicePath));
  return 0;
}

int32_t FakeDevice::MakeDirectory(const std::string& devicePath) {
  if (int32_t r = Called("MakeDirectory"); r != 0) return r;
  if (Find(devicePath)) return 80;
  AddDirectory(devicePath);
  return 0;
}

int32_t FakeDevice::RemoveDirectory(const std::string& devicePath) {
  if (int32_t r = Called("RemoveDirectory"); r != 0) return r;
  if (!Find(devicePath)) return 3;
  m_nodes.erase(q417::FoldedName(devicePath));
  return 0;
}

int32_t FakeDevice::Rename(const std::string& from, const std::string& to) {
  if (int32_t r = Called("Rename"); r != 0) return r;
  const Node* node = Find(from);
  if (!node) return 2;
  // Names compare upper-cased, so a rename that changes only the case also ends here with 80.
  if (Find(to)) return 80;
  // Copied first, because node points into the map entry that the erase destroys.
  const Node moved = *node;
  m_nodes.erase(q417::FoldedName(from));
  m_nodes[q417::FoldedName(to)] = moved;
  return 0;
}

int32_t FakeDevice::Probe() { return gone || replugged ? -1 : 0; }

int32_t FakeDevice::Reconnect() {
  // Failed attempts count too. A reconnect ends replugged, but gone stays until the test clears
  // it.
  ++reconnects;
  if (gone) return -1;
  replugged = false;
  return 0;
}

int FakeDevice::LastPcError() { return 0; }

}  // namespace vantrel::mount::testing
