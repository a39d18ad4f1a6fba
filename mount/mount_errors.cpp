#include "mount/mount_errors.h"

#include <cerrno>

#include "common/dos_errors.h"
#include "q417tov32.h"

namespace vantrel::mount {
namespace {

struct ErrnoRow {
  int32_t result;
  int error;
};

// The device's DOS error numbers that have a Unix meaning of their own.
constexpr ErrnoRow kDeviceErrors[] = {
    {q417::kDosNotFound, ENOENT},        {q417::kDosPathNotFound, ENOENT}, {q417::kDosAccessDenied, EACCES},
    {q417::kDosCurrentDirectory, EBUSY}, {q417::kDosDiskFull, ENOSPC},     {q417::kDosFileExists, EEXIST},
};

}  // namespace

int ErrnoForResult(int32_t result, int pcError) {
  if (result == Q417_OK) return 0;
  // A FUSE interrupt (a killed process, Ctrl-C) cancelled the call that served it.
  if (result == Q417_CANCELLED) return EINTR;
  if (pcError != 0 && (result == Q417_ERR_PC || result == Q417_ERR_COMM)) return pcError;
  for (const ErrnoRow& row : kDeviceErrors)
    if (row.result == result) return row.error;
  return EIO;
}

bool MayBeLinkLoss(int32_t result, int pcError) {
  return (result == Q417_ERR_COMM || result == Q417_TIMEOUT) && pcError == 0;
}

}  // namespace vantrel::mount
