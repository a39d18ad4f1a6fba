// The file and directory exports: delete, make/remove/change directory, copy, rename, list,
// check and format the flash disk.
#include <cstring>

#include "commands/command_frame.h"
#include "commands/modal_host.h"
#include "q417tov32.h"
#include "link/payloads.h"
#include "link/protocol.h"

using namespace q417;

namespace {

// Length of a caller's name, looking no further than one byte past the limit.
size_t NameLength(const char* name, size_t limit) { return name ? strnlen(name, limit + 1) : 0; }

// One device path as the whole payload: empty or longer than the limit gives 3.
int32_t RunOneName(const ExportCall& call, uint8_t op, const char* path, size_t limit) {
  // n never exceeds limit + 1: a name of limit + 5 characters measures limit + 1, and a null or
  // empty one measures 0. Both fall outside 1 to limit, so the check below catches them without
  // reading an overlong string to its end.
  const size_t n = NameLength(path, limit);
  CommandPlan plan;
  plan.op = op;
  plan.check = (n == 0 || n > limit) ? Q417_NAME_WRONG : 0;
  // The lambda holds the caller's pointer, not a copy of the text, so the string must stay valid
  // and unchanged until RunCommand returns.
  plan.payload = [=](uint8_t* payload) { return BuildOneName(payload, path, n); };
  return RunCommand(call, plan, DialogRunner());
}

// Two names: an empty one gives -16 (tested first), a long one 3.
int32_t RunTwoNames(const ExportCall& call, uint8_t op, const char* first, const char* second) {
  const size_t n1 = NameLength(first, kMaxTwoNameLength), n2 = NameLength(second, kMaxTwoNameLength);
  CommandPlan plan;
  plan.op = op;
  if (n1 == 0 || n2 == 0) plan.check = Q417_ERR_PC;
  else if (n1 > kMaxTwoNameLength || n2 > kMaxTwoNameLength) plan.check = Q417_NAME_WRONG;
  plan.payload = [=](uint8_t* payload) { return BuildTwoNames(payload, first, n1, second, n2); };
  return RunCommand(call, plan, DialogRunner());
}

// Common body of u_format and u_stdform. The four geometry numbers go into the payload, while the
// level travels separately as the sub code, after FormatLevel has converted it.
int32_t RunFormat(const ExportCall& call, int32_t block, int32_t sector, int32_t cluster, int32_t header,
                  int32_t level) {
  CommandPlan plan;
  plan.op = OP_FORMAT;
  plan.sub = FormatLevel(level);
  plan.payload = [=](uint8_t* payload) { return BuildGeometry(payload, block, sector, cluster, header); };
  return RunCommand(call, plan, DialogRunner());
}

}  // namespace

extern "C" {

Q417_EXPORT int32_t u_del(q417_window owner, int32_t port, int32_t viewMode, int32_t baudCode, const char* path,
                          int32_t* result) {
  // The braces fill an ExportCall in the order owner, port, view mode, baud code, result; the
  // three int32_t values in the middle can be swapped without a compile error.
  return RunOneName({owner, port, viewMode, baudCode, result}, OP_DEL, path, kMaxPathLength);
}

Q417_EXPORT int32_t u_mkdir(q417_window owner, int32_t port, int32_t viewMode, int32_t baudCode, const char* path,
                            int32_t* result) {
  // This export has its own length limit, kMaxMkdirPathLength; the other one-path exports use
  // kMaxPathLength. The limit passed here governs both the measuring and the check in RunOneName.
  return RunOneName({owner, port, viewMode, baudCode, result}, OP_MKDIR, path, kMaxMkdirPathLength);
}

Q417_EXPORT int32_t u_rmdir(q417_window owner, int32_t port, int32_t viewMode, int32_t baudCode, const char* path,
                            int32_t* result) {
  return RunOneName({owner, port, viewMode, baudCode, result}, OP_RMDIR, path, kMaxPathLength);
}

Q417_EXPORT int32_t u_chdir(q417_window owner, int32_t port, int32_t viewMode, int32_t baudCode, const char* path,
                            int32_t* result) {
  return RunOneName({owner, port, viewMode, baudCode, result}, OP_CHDIR, path, kMaxPathLength);
}

// The source name goes first into the payload and the destination second. A null pointer for
// either counts as an empty name and gives Q417_ERR_PC.
Q417_EXPORT int32_t u_copy(q417_window owner, int32_t port, int32_t viewMode, int32_t baudCode, const char* srcName,
                           const char* dstName, int32_t* result) {
  return RunTwoNames({owner, port, viewMode, baudCode, result}, OP_COPY, srcName, dstName);
}

Q417_EXPORT int32_t u_ren(q417_window owner, int32_t port, int32_t viewMode, int32_t baudCode, const char* oldName,
                          const char* newName, int32_t* result) {
  return RunTwoNames({owner, port, viewMode, baudCode, result}, OP_REN, oldName, newName);
}

// Builds its own plan instead of using RunOneName because it also has to register a buffer for the
// entries and return a count. The path is judged by the same rule as there: a length of 0 or above
// kMaxPathLength gives Q417_NAME_WRONG.
Q417_EXPORT int32_t u_dir(q417_window owner, int32_t port, int32_t viewMode, int32_t baudCode, const char* path,
                          void* entries, int32_t entriesSize, int32_t* freeBytes, int32_t* result) {
  const size_t n = NameLength(path, kMaxPathLength);
  CommandPlan plan;
  plan.op = OP_DIR;
  plan.sub = 1;
  plan.check = (n == 0 || n > kMaxPathLength) ? Q417_NAME_WRONG : 0;
  plan.payload = [=](uint8_t* payload) { return BuildOneName(payload, path, n); };
  plan.recordOutputs = [=](CommandState& s) {
    s.outPosition = static_cast<uint8_t*>(entries);
    // A null buffer gets room 0 whatever entriesSize says, so the position and the room stored in
    // the state agree.
    s.outRoom = entries ? entriesSize : 0;
  };
  // Supplies the export's own results from the state: the free space goes to the caller only if a
  // pointer was given, and the number of entries becomes the value handed back to RunCommand.
  plan.deliver = [=](CommandState& s) {
    if (freeBytes) *freeBytes = static_cast<int32_t>(s.deviceFree);
    return s.entryCount;
  };
  return RunCommand({owner, port, viewMode, baudCode, result}, plan, DialogRunner());
}

Q417_EXPORT int32_t u_chkdsk(q417_window owner, int32_t port, int32_t viewMode, int32_t baudCode, int32_t subCode,
                             int32_t* problemKind, char* problemName, int32_t* clusterCounts, int32_t* result) {
  CommandPlan plan;
  plan.op = OP_CHKDSK;
  // Only the low byte of the caller's number is kept: 257 becomes 1, and -1 becomes 255.
  plan.sub = static_cast<uint8_t>(subCode);
  // The three addresses are stored as given, null included. They point into the caller's memory,
  // which must therefore outlive the call.
  plan.recordOutputs = [=](CommandState& s) {
    s.problemKindOut = problemKind;
    s.problemNameOut = problemName;
    s.clusterCountsOut = clusterCounts;
  };
  // The summary marks the end of the check; any other step reported a problem.
  plan.deliver = [](CommandState& s) { return s.eofState == EofState::kLastBlockOut ? 0 : 1; };
  return RunCommand({owner, port, viewMode, baudCode, result}, plan, DialogRunner());
}

Q417_EXPORT int32_t u_format(q417_window owner, int32_t port, int32_t viewMode, int32_t baudCode, int32_t block,
                             int32_t sector, int32_t cluster, int32_t header, int32_t level, int32_t* result) {
  return RunFormat({owner, port, viewMode, baudCode, result}, block, sector, cluster, header, level);
}

// Same path as u_format with four zeros as geometry, so the level is the only format setting the
// caller chooses.
Q417_EXPORT int32_t u_stdform(q417_window owner, int32_t port, int32_t viewMode, int32_t baudCode, int32_t level,
                              int32_t* result) {
  return RunFormat({owner, port, viewMode, baudCode, result}, 0, 0, 0, 0, level);
}

}  // extern "C"
