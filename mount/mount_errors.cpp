#include "mount/mount_errors.h"

#include <cerrno>

#include "cli/dos_errors.h"
#include "q417tov32.h"

namespace vantrel::mount {
namespace {

struct ErrnoRow {
  int32_t result;
  int error;
};

// The device's DOS error numbers that have a Unix meaning of their own.
constexpr ErrnoRow kDeviceErrors[] = {
    {kDosNotFound, ENOENT},         {kDosPathNotFound, ENOENT}, {kDosAccessDenied, EACCES},
    {kDosCurrentDirectory, EBUSY}, {kDosDiskFull, ENOSPC},     {kDosFileExists, EEXIST},
};

}  // namespace

int ErrnoForResult(int32_t result, int pcError) {
  if (result == Q417_OK) return 0;
  if (pcError != 0 && (result == Q417_ERR_PC || result == Q417_ERR_COMM)) return pcError;
  for (const ErrnoRow& row : kDeviceErrors)
    if (row.result == result) return row.error;
  return EIO;
}

bool MayBeLinkLoss(int32_t result, int pcError) {
  return (result == Q417_ERR_COMM || result == Q417_TIMEOUT) && pcError == 0;
}

}  // namespace vantrel::mount
