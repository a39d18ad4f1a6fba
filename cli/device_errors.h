// What the device's DOS error numbers mean in plain words, and what to do about them, for
// the failure lines after Morvane's result text.
#pragma once

#include <cstdint>
#include <string>

#include "cli/session.h"
#include "common/dos_errors.h"

namespace vantrel {

using enum q417::DosError;

// "disk full", "file exists", ...; "" for a code that is no DOS error number we know.
std::string DosErrorMeaning(int32_t code);

// What to do after operation failed with code on the device path devicePath (CP932), shown
// to the user as shown; "" when there is nothing to add. For an access denied on a name that
// may be a directory, the directory is looked up (one listing).
std::string DeviceErrorHint(Session& session, int32_t code, DeviceOperation operation, const std::string& devicePath,
                            const std::string& shown);

}  // namespace vantrel
