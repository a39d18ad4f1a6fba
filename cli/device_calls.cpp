/*
 * Decides which object the program's device calls go through. Device hands out the object set by
 * UseDevice, or the g_library wrapper while none is set, and the wrapper passes each call straight
 * to the library function of the same name. The choice is a single pointer shared by the whole
 * process, so UseDevice has to run before the calls it is meant to redirect.
 */
#include "cli/device_calls.h"

#include <atomic>

namespace vantrel {
namespace {

// Holds no state, so one instance serves the whole process. Arguments, return value and *result
// pass through unchanged: nothing is checked, retried or translated at this level. With override,
// a signature that drifts from DeviceCalls fails to compile.
class LibraryCalls final : public DeviceCalls {
 public:
  int32_t u_nego(q417_window owner, int32_t port, int32_t viewMode, int32_t baud, int32_t* result) override {
    // The leading :: matters here and in the methods below: inside the class a bare u_nego names
    // this method, which would then call itself without end.
    return ::u_nego(owner, port, viewMode, baud, result);
  }
  int32_t u_end(q417_window owner, int32_t port, int32_t viewMode, int32_t baud, int32_t* result) override {
    return ::u_end(owner, port, viewMode, baud, result);
  }
  int32_t u_reset(q417_window owner, int32_t port, int32_t viewMode, int32_t baud, int32_t* result) override {
    return ::u_reset(owner, port, viewMode, baud, result);
  }
  // No size travels with version, so the caller has to provide a buffer large enough for what the
  // library writes.
  int32_t u_ver(q417_window owner, int32_t port, int32_t viewMode, int32_t baud, char* version,
                int32_t* result) override {
    return ::u_ver(owner, port, viewMode, baud, version, result);
  }
  int32_t u_del(q417_window owner, int32_t port, int32_t viewMode, int32_t baud, const char* path,
                int32_t* result) override {
    return ::u_del(owner, port, viewMode, baud, path, result);
  }
  int32_t u_mkdir(q417_window owner, int32_t port, int32_t viewMode, int32_t baud, const char* path,
                  int32_t* result) override {
    return ::u_mkdir(owner, port, viewMode, baud, path, result);
  }
  int32_t u_rmdir(q417_window owner, int32_t port, int32_t viewMode, int32_t baud, const char* path,
                  int32_t* result) override {
    return ::u_rmdir(owner, port, viewMode, baud, path, result);
  }
  int32_t u_chdir(q417_window owner, int32_t port, int32_t viewMode, int32_t baud, const char* path,
                  int32_t* result) override {
    return ::u_chdir(owner, port, viewMode, baud, path, result);
  }
  int32_t u_copy(q417_window owner, int32_t port, int32_t viewMode, int32_t baud, const char* srcName,
                 const char* dstName, int32_t* result) override {
    return ::u_copy(owner, port, viewMode, baud, srcName, dstName, result);
  }
  int32_t u_ren(q417_window owner, int32_t port, int32_t viewMode, int32_t baud, const char* oldName,
                const char* newName, int32_t* result) override {
    return ::u_ren(owner, port, viewMode, baud, oldName, newName, result);
  }
  int32_t u_dir(q417_window owner, int32_t port, int32_t viewMode, int32_t baud, const char* path, void* entries,
                int32_t entriesSize, int32_t* freeBytes, int32_t* result) override {
    return ::u_dir(owner, port, viewMode, baud, path, entries, entriesSize, freeBytes, result);
  }
  // problemKind, problemName and clusterCounts point to the caller's storage, and no length is
  // passed for them.
  int32_t u_chkdsk(q417_window owner, int32_t port, int32_t viewMode, int32_t baud, int32_t subCode,
                   int32_t* problemKind, char* problemName, int32_t* clusterCounts, int32_t* result) override {
    return ::u_chkdsk(owner, port, viewMode, baud, subCode, problemKind, problemName, clusterCounts, result);
  }
  int32_t u_format(q417_window owner, int32_t port, int32_t viewMode, int32_t baud, int32_t block, int32_t sector,
                   int32_t cluster, int32_t header, int32_t level, int32_t* result) override {
    // Five neighbouring int32_t values: two swapped ones would still compile, so keep the order of
    // the parameter list.
    return ::u_format(owner, port, viewMode, baud, block, sector, cluster, header, level, result);
  }
  int32_t u_stdform(q417_window owner, int32_t port, int32_t viewMode, int32_t baud, int32_t level,
                    int32_t* result) override {
    return ::u_stdform(owner, port, viewMode, baud, level, result);
  }
  int32_t u_download(q417_window owner, int32_t port, int32_t viewMode, int32_t baud, const char* devicePath,
                     const char* localPath, int32_t* result) override {
    return ::u_download(owner, port, viewMode, baud, devicePath, localPath, result);
  }
  int32_t u_upload(q417_window owner, int32_t port, int32_t viewMode, int32_t baud, const char* localPath,
                   const char* deviceName, int32_t* result) override {
    // The local path goes first, the reverse of u_download. Both are const char*, so the compiler
    // does not catch a mix-up.
    return ::u_upload(owner, port, viewMode, baud, localPath, deviceName, result);
  }
  int32_t u_gtime(q417_window owner, int32_t port, int32_t viewMode, int32_t baud, uint8_t* dateTime,
                  int32_t* result) override {
    return ::u_gtime(owner, port, viewMode, baud, dateTime, result);
  }
  int32_t u_stime(q417_window owner, int32_t port, int32_t viewMode, int32_t baud, const uint8_t* dateTime,
                  int32_t* result) override {
    return ::u_stime(owner, port, viewMode, baud, dateTime, result);
  }
  int32_t u_gpower(q417_window owner, int32_t port, int32_t viewMode, int32_t baud, int32_t* power,
                   int32_t* result) override {
    return ::u_gpower(owner, port, viewMode, baud, power, result);
  }
  int32_t u_gsysfile(q417_window owner, int32_t port, int32_t viewMode, int32_t baud, uint8_t* sysFile,
                     int32_t* result) override {
    return ::u_gsysfile(owner, port, viewMode, baud, sysFile, result);
  }
  int32_t u_ssysfile(q417_window owner, int32_t port, int32_t viewMode, int32_t baud, const uint8_t* sysFile,
                     int32_t* result) override {
    return ::u_ssysfile(owner, port, viewMode, baud, sysFile, result);
  }
  int32_t q417_cancel() override { return ::q417_cancel(); }
  // No copy of progress or context is kept here, so switching objects with UseDevice does not
  // carry a callback over to the new one.
  void q417_set_progress(q417_progress_fn progress, void* context) override { ::q417_set_progress(progress, context); }
  int32_t q417_last_pc_cause(char* text, int32_t size) override { return ::q417_last_pc_cause(text, size); }
};

LibraryCalls g_library;
// nullptr stands for g_library. Atomic, so one thread may switch while another calls Device.
std::atomic<DeviceCalls*> g_inUse{nullptr};

}  // namespace

DeviceCalls& Device() {
  // One load, then the test and the dereference use the same value; reading g_inUse twice could
  // meet a nullptr stored in between.
  DeviceCalls* calls = g_inUse.load();
  return calls ? *calls : g_library;
}

// Takes no ownership and does not wait for calls in progress. A reference got from Device earlier
// still leads to the old object, which must therefore outlive its last use.
void UseDevice(DeviceCalls* calls) { g_inUse = calls; }

// Ignores g_inUse, so an object installed with UseDevice can reach the library through it without
// being handed back to itself.
DeviceCalls& Library() { return g_library; }

}  // namespace vantrel
