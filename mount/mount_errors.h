// The errno a user of the mounted folder understands for a result code of the library.
#pragma once

#include <cstdint>

namespace vantrel::mount {

// 2 and 3 ENOENT, 5 EACCES, 16 EBUSY, 39 ENOSPC, 80 EEXIST; a PC-side failure its own errno
// (pcError, when the library named one); everything else EIO.
int ErrnoForResult(int32_t result, int pcError);

// A communication failure with no PC-side cause: the device may be gone (the mount then
// checks whether it still answers).
bool MayBeLinkLoss(int32_t result, int pcError);

}  // namespace vantrel::mount
