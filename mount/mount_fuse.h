// The libfuse side of the mount: the kernel's requests handed to MountFs one at a time, on
// the thread that calls ServeMount, so only one device call ever runs.
#pragma once

#include <functional>
#include <string>

#include "mount/mount_fs.h"

namespace vantrel::mount {

// Mounts fs at mountpoint (an absolute path) under the name sourceName, runs ready once the
// mount is in place, then serves it until it is taken away (fusermount3 -u) or StopServing.
// False with *why when it could not be mounted.
bool ServeMount(MountFs& fs, const std::string& mountpoint, const std::string& sourceName,
                const std::function<void()>& ready, std::string* why);

// Callable from any thread (the signal watcher): ServeMount ends and takes the mount away.
void StopServing();

}  // namespace vantrel::mount
