// Removing from the device: one name by one device command, or a whole directory tree
// (rm -r, and what backup's mirror --delete finds gone from the PC).
#pragma once

#include <string>

#include "cli/exit_status.h"
#include "cli/session.h"
#include "q417tov32.h"

namespace vantrel {

using NameCall = int32_t (*)(q417_window, int32_t, int32_t, int32_t, const char*, int32_t*);

// call on the CP932 path; a failure is reported as `what`, with its hint about shown.
ExitStatus CallOnPath(Session& session, const std::string& what, DeviceOperation operation, NameCall call,
                      const std::string& path, const std::string& shown);

// The directory at path (CP932) with everything in it: its files, its directories, then
// itself, which is kept when anything in it could not be removed.
ExitStatus RemoveDeviceTree(Session& session, const std::string& path, const std::string& shown, int depth = 0);

}  // namespace vantrel
