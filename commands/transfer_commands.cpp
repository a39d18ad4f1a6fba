// The file transfer exports: a device file to a PC file and back, with date, time and
// attributes.
#include <cstring>
#include <string>

#include "commands/command_frame.h"
#include "commands/last_pc_cause.h"
#include "commands/local_file.h"
#include "commands/modal_host.h"
#include "q417tov32.h"
#include "link/payloads.h"
#include "link/protocol.h"

using namespace q417;

extern "C" {

Q417_EXPORT int32_t u_download(q417_window owner, int32_t port, int32_t viewMode, int32_t baudCode,
                               const char* devicePath, const char* localPath, int32_t* result) {
  // Null and empty both give 0. Counting stops one past the limit, which is enough to tell that a
  // name is too long without reading on.
  const size_t n = devicePath ? strnlen(devicePath, kMaxPathLength + 1) : 0;
  LocalFile file;
  CommandPlan plan;
  plan.op = OP_DOWNLOAD;
  plan.check = (n == 0 || n > kMaxPathLength) ? Q417_NAME_WRONG : 0;
  // This lambda and finish refer to file on this stack frame, so they must not run after
  // u_download returns.
  plan.prepare = [&](CommandState& s) {
    if (!file.OpenForWriting(localPath ? localPath : "")) {
      RecordPcCause(file.Cause());
      return Q417_ERR_PC;
    }
    s.localFile = &file;
    return 0;
  };
  plan.payload = [=](uint8_t* payload) { return BuildOneName(payload, devicePath, n); };
  plan.finish = [&](CommandState& s, int32_t code) {
    // The engine's one refusal of its own in a download: too little room for the file.
    if (code == Q417_ERR_PC) file.NoteTooLittleRoom(s.transferTotal);
    // Only a transfer that ended with 0 is committed. The commit's own result replaces code, so a
    // failed commit is discarded and recorded below just like a failed transfer.
    if (code == 0) code = file.Commit(s.fileDate, s.fileTime, s.fileAttributes);
    if (code != 0) {
      file.Discard();
      RecordPcCause(file.Cause());
    }
    return code;
  };
  return RunCommand({owner, port, viewMode, baudCode, result}, plan, DialogRunner());
}

Q417_EXPORT int32_t u_upload(q417_window owner, int32_t port, int32_t viewMode, int32_t baudCode, const char* localPath,
                             const char* deviceName, int32_t* result) {
  const size_t n = deviceName ? strnlen(deviceName, kMaxUploadNameLength + 1) : 0;
  LocalFile file;
  LocalProperties properties;
  CommandPlan plan;
  plan.op = OP_UPLOAD;
  plan.check = (n == 0 || n > kMaxUploadNameLength) ? Q417_NAME_WRONG : 0;
  plan.prepare = [&](CommandState& s) {
    if (!file.OpenForReading(localPath ? localPath : "", properties)) {
      RecordPcCause(file.Cause());
      return Q417_ERR_PC;
    }
    s.localFile = &file;
    s.transferSize = properties.size;
    return 0;
  };
  plan.payload = [&](uint8_t* payload) {
    return BuildUploadDescription(payload, deviceName, n, properties.size, properties.dosTime, properties.dosDate,
                                  properties.attributes);
  };
  plan.finish = [&](CommandState&, int32_t code) {
    if (code != 0) RecordPcCause(file.Cause());
    // A file that changed as it went is refused by the device with a plain CAN: say why.
    if (code != 0 && !PcCauseRecorded()) RecordPcCause(file.SizeChangeCause(properties.size));
    return code;
  };
  return RunCommand({owner, port, viewMode, baudCode, result}, plan, DialogRunner());
}

}  // extern "C"
