// The exports vantrel calls, with the library's own arguments: the library itself, or the
// client of a link holder that runs each call in the process holding the port.
#pragma once

#include <cstdint>

#include "q417tov32.h"

namespace vantrel {

// The seam between the commands and whatever carries out a device call. The u_ methods share a
// frame: owner, port, viewMode and baud come first and the result pointer last, with the call's
// own operands in between. All methods but the destructor are pure, so a new export needs an
// override in each implementation before that class can be instantiated. Pointer arguments refer
// to the caller's memory; an implementation that runs the call in another process has to carry the
// bytes across, since the addresses mean nothing there.
class DeviceCalls {
 public:
  // Lets an implementation be deleted through a DeviceCalls pointer. UseDevice itself never
  // deletes one.
  virtual ~DeviceCalls() = default;
  // There are two outcomes to look at, the returned number and *result. port, viewMode and baud
  // have the same type, so swapped ones compile.
  virtual int32_t u_nego(q417_window owner, int32_t port, int32_t viewMode, int32_t baud, int32_t* result) = 0;
  virtual int32_t u_end(q417_window owner, int32_t port, int32_t viewMode, int32_t baud, int32_t* result) = 0;
  virtual int32_t u_reset(q417_window owner, int32_t port, int32_t viewMode, int32_t baud, int32_t* result) = 0;
  virtual int32_t u_ver(q417_window owner, int32_t port, int32_t viewMode, int32_t baud, char* version,
                        int32_t* result) = 0;
  virtual int32_t u_del(q417_window owner, int32_t port, int32_t viewMode, int32_t baud, const char* path,
                        int32_t* result) = 0;
  virtual int32_t u_mkdir(q417_window owner, int32_t port, int32_t viewMode, int32_t baud, const char* path,
                          int32_t* result) = 0;
  virtual int32_t u_rmdir(q417_window owner, int32_t port, int32_t viewMode, int32_t baud, const char* path,
                          int32_t* result) = 0;
  virtual int32_t u_chdir(q417_window owner, int32_t port, int32_t viewMode, int32_t baud, const char* path,
                          int32_t* result) = 0;
  // Source first, then destination; u_ren likewise takes the old name before the new one.
  virtual int32_t u_copy(q417_window owner, int32_t port, int32_t viewMode, int32_t baud, const char* srcName,
                         const char* dstName, int32_t* result) = 0;
  virtual int32_t u_ren(q417_window owner, int32_t port, int32_t viewMode, int32_t baud, const char* oldName,
                        const char* newName, int32_t* result) = 0;
  // entries is untyped, so entriesSize is the one thing here that tells an implementation how much
  // room it has.
  virtual int32_t u_dir(q417_window owner, int32_t port, int32_t viewMode, int32_t baud, const char* path,
                        void* entries, int32_t entriesSize, int32_t* freeBytes, int32_t* result) = 0;
  virtual int32_t u_chkdsk(q417_window owner, int32_t port, int32_t viewMode, int32_t baud, int32_t subCode,
                           int32_t* problemKind, char* problemName, int32_t* clusterCounts, int32_t* result) = 0;
  virtual int32_t u_format(q417_window owner, int32_t port, int32_t viewMode, int32_t baud, int32_t block,
                           int32_t sector, int32_t cluster, int32_t header, int32_t level, int32_t* result) = 0;
  virtual int32_t u_stdform(q417_window owner, int32_t port, int32_t viewMode, int32_t baud, int32_t level,
                            int32_t* result) = 0;
  // Device path first, local path second; u_upload takes them the other way round.
  virtual int32_t u_download(q417_window owner, int32_t port, int32_t viewMode, int32_t baud, const char* devicePath,
                             const char* localPath, int32_t* result) = 0;
  virtual int32_t u_upload(q417_window owner, int32_t port, int32_t viewMode, int32_t baud, const char* localPath,
                           const char* deviceName, int32_t* result) = 0;
  virtual int32_t u_gtime(q417_window owner, int32_t port, int32_t viewMode, int32_t baud, uint8_t* dateTime,
                          int32_t* result) = 0;
  // dateTime is const because it is input here, while u_gtime fills it. u_gsysfile and u_ssysfile
  // differ in the same way.
  virtual int32_t u_stime(q417_window owner, int32_t port, int32_t viewMode, int32_t baud, const uint8_t* dateTime,
                          int32_t* result) = 0;
  virtual int32_t u_gpower(q417_window owner, int32_t port, int32_t viewMode, int32_t baud, int32_t* power,
                           int32_t* result) = 0;
  virtual int32_t u_gsysfile(q417_window owner, int32_t port, int32_t viewMode, int32_t baud, uint8_t* sysFile,
                             int32_t* result) = 0;
  virtual int32_t u_ssysfile(q417_window owner, int32_t port, int32_t viewMode, int32_t baud, const uint8_t* sysFile,
                             int32_t* result) = 0;
  // Has no port or owner argument, so the caller cannot say which call is meant.
  virtual int32_t q417_cancel() = 0;
  // context is an untyped pointer that travels with progress; whatever it points to has to live as
  // long as the callback may run.
  virtual void q417_set_progress(q417_progress_fn progress, void* context) = 0;
  virtual int32_t q417_last_pc_cause(char* text, int32_t size) = 0;
};

// The calls in use: the library unless UseDevice chose others.
DeviceCalls& Device();
// calls stays alive while in use; nullptr goes back to the library.
void UseDevice(DeviceCalls* calls);
// The library itself, whatever is in use.
DeviceCalls& Library();

}  // namespace vantrel
