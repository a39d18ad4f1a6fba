// Which process serves a mount: a file in its cache folder naming the mount point, locked by
// that process until it has ended its link, so `vantrel unmount` returns only once the port
// is free for the next command.
#pragma once

#include <chrono>
#include <string>

namespace vantrel::mount {

// The mount point as both sides name it: its folder resolved, and its own name (the mount
// point itself may no longer answer a stat).
std::string MountPointName(const std::string& given);

// Writes the record into cacheFolder and locks it for the rest of this process's life;
// returns the record's path, or "" when it cannot (the mount works without it).
std::string HoldMountRecord(const std::string& cacheFolder, const std::string& mountPoint);

// Waits, at most limit, until no process holds a record of mountPoint under base.
void AwaitMountEnd(const std::string& base, const std::string& mountPoint, std::chrono::milliseconds limit);

}  // namespace vantrel::mount
