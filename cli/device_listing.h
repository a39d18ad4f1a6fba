// A whole directory listing from the device, however many entries it holds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/session.h"
#include "q417tov32.h"

namespace vantrel {

struct DeviceEntry {
  std::string name;  // CP932, as the device has it
  uint16_t date = 0;
  uint16_t time = 0;
  uint32_t size = 0;
  uint8_t attributes = 0;

  bool IsDirectory() const;
  // "." and "..", which a walk must not follow.
  bool IsSelfOrParent() const;
};

// A listing whose count cannot be right (more entries than it sent, than a directory holds)
// is a broken exchange.
constexpr int32_t kListingRefused = Q417_ERR_COMM;

// Lists the directory or pattern `path` (CP932); the result code. When the device's answer was
// refused, *problem says why (and stays as it was for a failed call).
int32_t ListDevice(Session& session, const std::string& path, std::vector<DeviceEntry>& entries,
                   int32_t* freeBytes = nullptr, std::string* problem = nullptr);

// The entry of a listing named cp932 (DOS compares names without regard to case), or nullptr.
const DeviceEntry* FindEntry(const std::vector<DeviceEntry>& entries, const std::string& cp932);

// The entry devicePath (CP932) names, from its parent's listing; nullopt when that cannot
// be listed or has no such name. A root is a directory entry without a name.
std::optional<DeviceEntry> FindDeviceEntry(Session& session, const std::string& devicePath);
// Whether the directory that holds devicePath (CP932) can be listed.
bool ParentIsThere(Session& session, const std::string& devicePath);
// Whether devicePath (CP932) is a directory, as FindDeviceEntry finds it.
bool IsDeviceDirectory(Session& session, const std::string& devicePath);

// The pattern that lists the entries of directory `path` (CP932).
std::string EntriesOf(const std::string& path);

}  // namespace vantrel
