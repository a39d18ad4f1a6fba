/*
 * Asks the device for directory listings and answers questions about single paths from them.
 * ListDevice makes the device calls and parses the raw answer into entries. FindDeviceEntry and
 * ParentIsThere cut a path before its last part and list what comes before it, and
 * IsDeviceDirectory rests on FindDeviceEntry. Nothing is kept between calls, so a question about
 * one path can cost a whole listing.
 */
#include "cli/device_listing.h"

#include <cstring>

#include "cli/device_calls.h"
#include "cli/device_names.h"
#include "cli/listing_bounds.h"
#include "common/cp932.h"
#include "common/dir_entry.h"
#include "q417tov32.h"

namespace vantrel {
namespace {

// Most directories fit at once; a larger one is listed again with room for all of it.
constexpr int32_t kFirstRoomEntries = 256;

}  // namespace

bool DeviceEntry::IsDirectory() const { return (attributes & q417::kAttributeDirectory) != 0; }

bool DeviceEntry::IsSelfOrParent() const { return name == "." || name == ".."; }

// Both sides are folded before they are compared, and the first match wins. The result points into
// entries, so it is good only while that vector lives unchanged.
const DeviceEntry* FindEntry(const std::vector<DeviceEntry>& entries, const std::string& cp932) {
  const std::string folded = FoldedName(cp932);
  for (const DeviceEntry& e : entries)
    if (FoldedName(e.name) == folded) return &e;
  return nullptr;
}

namespace {

// Where the last part of devicePath (CP932) starts: after the last separator that is no
// second byte.
size_t LastPartStart(const std::string& devicePath) {
  size_t start = 0;
  for (size_t i = 0; i < devicePath.size(); ++i) {
    const auto b = static_cast<unsigned char>(devicePath[i]);
    if (b == '\\' || b == ':') start = i + 1;
    // A second byte in CP932 can have the value of a backslash (0x5C), so it is stepped over
    // unread. For A:\DIR\X.TXT start goes 2, 3, 7, which leaves X.TXT.
    if (q417::IsCp932LeadByte(b)) ++i;
  }
  return start;
}

}  // namespace

bool ParentIsThere(Session& session, const std::string& devicePath) {
  std::vector<DeviceEntry> entries;
  return ListDevice(session, EntriesOf(devicePath.substr(0, LastPartStart(devicePath))), entries) == 0;
}

std::optional<DeviceEntry> FindDeviceEntry(Session& session, const std::string& devicePath) {
  const size_t start = LastPartStart(devicePath);
  const std::string name = devicePath.substr(start);
  // Answered without asking the device, so this does not prove that the place exists; date, time
  // and size stay 0.
  if (name.empty() || name == "." || name == "..") {
    DeviceEntry place;  // a root, or a directory named by its place
    place.name = name;
    place.attributes = q417::kAttributeDirectory;
    return place;
  }
  // The entry in its parent's listing says it: a directory's own listing cannot be told from
  // a file's when it holds one file.
  std::vector<DeviceEntry> entries;
  if (ListDevice(session, EntriesOf(devicePath.substr(0, start)), entries) != 0) return std::nullopt;
  // Returned as a copy, because the entry found lives in the local vector.
  if (const DeviceEntry* entry = FindEntry(entries, name)) return *entry;
  return std::nullopt;
}

bool IsDeviceDirectory(Session& session, const std::string& devicePath) {
  const auto entry = FindDeviceEntry(session, devicePath);
  return entry && entry->IsDirectory();
}

std::string EntriesOf(const std::string& path) { return JoinCp932(path, "*.*"); }

int32_t ListDevice(Session& session, const std::string& path, std::vector<DeviceEntry>& entries, int32_t* freeBytes,
                   std::string* problem) {
  int32_t slots = kFirstRoomEntries;
  for (int attempt = 0;; ++attempt) {
    // A fresh buffer for each attempt: a relisting starts over with the new slot count and does
    // not continue the previous one.
    std::vector<uint8_t> room = ListingRoom(slots);
    int32_t count = 0;
    int32_t free = 0;
    const int32_t result = session.Run([&](int32_t port, int32_t viewMode, int32_t baud, int32_t* r) {
      count = Device().u_dir(nullptr, port, viewMode, baud, path.c_str(), room.data(),
                             static_cast<int32_t>(room.size()), &free, r);
    });
    // A failed call leaves entries, *freeBytes and *problem untouched; callers take a still empty
    // problem as the sign to look up a hint for the code.
    if (result != 0) return result;
    const ListingVerdict verdict = JudgeListing(count, room, attempt);
    if (verdict.kind == ListingVerdict::kRefuse) {
      if (problem) *problem = verdict.problem;
      return kListingRefused;
    }
    if (verdict.kind == ListingVerdict::kRelist) {
      slots = verdict.slots;
      continue;
    }
    entries.clear();
    entries.reserve(static_cast<size_t>(verdict.slots));
    for (int32_t i = 0; i < verdict.slots; ++i) {
      const q417::DirEntry raw = q417::DirEntry::Parse(room.data() + static_cast<size_t>(i) * Q417_DIR_ENTRY_SIZE);
      DeviceEntry entry;
      // The length is bounded by the field, so a name that fills it without a closing zero byte
      // ends there.
      entry.name.assign(reinterpret_cast<const char*>(raw.name),
                        ::strnlen(reinterpret_cast<const char*>(raw.name), q417::kDirEntryNameSize));
      entry.date = raw.date;
      entry.time = raw.time;
      entry.size = raw.entryValue;
      entry.attributes = raw.attributes;
      entries.push_back(std::move(entry));
    }
    if (freeBytes) *freeBytes = free;
    return 0;
  }
}

}  // namespace vantrel
