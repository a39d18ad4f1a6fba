/*
 * Serves the disk check and format requests. A check is a dialogue whose place is kept in
 * state.checkDiskStep: each request fetches one scripted finding from the faults, and the summary
 * sets the place back to the start. Format also resets that place and drops any listing under way.
 */
#include "emulator/disk_operations.h"

#include <algorithm>

#include "emulator/disk_geometry.h"
#include "emulator/operation_table.h"
#include "link/packet.h"
#include "link/protocol.h"

namespace vsim {
namespace {

constexpr size_t kGeometrySize = 8;
constexpr size_t kSummarySize = 4;
static_assert(1 + CheckDiskScript::kMaxNameLength + 1 <= kMaxReplyPayload);

}  // namespace

Reply HandleCheckDisk(const Request& request, DeviceState& state, const Faults& faults) {
  // The request's sub-code is the caller's; this device has only one kind of check.
  if (!request.payload.empty()) return Reply{status::kInvalidData, {}, AfterAck::kNothing};
  const CheckDiskScript& script = faults.checkDisk;
  Reply reply;
  // With two findings, requests one and two return them, the third returns the summary and the
  // fourth begins again with the first finding. The script is looked up on every request, so one
  // that has become shorter leads to the summary sooner.
  if (state.checkDiskStep < script.findings.size()) {
    const CheckDiskFinding& finding = script.findings[state.checkDiskStep++];
    const size_t length = std::min(finding.name.size(), CheckDiskScript::kMaxNameLength);
    reply.sub = kCheckFinding;
    // Kind, name, NUL.
    reply.payload.assign(1 + length + 1, 0);
    reply.payload[0] = finding.kind;
    std::copy_n(finding.name.begin(), length, reply.payload.begin() + 1);
    return reply;
  }
  state.checkDiskStep = 0;
  reply.sub = kCheckSummary;
  reply.payload.resize(kSummarySize);
  q417::WriteU16(reply.payload.data(), script.destroyedClusters);
  q417::WriteU16(reply.payload.data() + 2, script.floatingClusters);
  return reply;
}

Reply HandleFormat(const Request& request, DeviceState& state, const Faults&) {
  if (request.sub < kMinFormatLevel || request.sub > kMaxFormatLevel) {
    return Reply{status::kInvalidFunction, {}, AfterAck::kNothing};
  }
  if (request.payload.size() != kGeometrySize) return Reply{status::kInvalidData, {}, AfterAck::kNothing};
  const uint8_t* p = request.payload.data();
  const DiskGeometry geometry{q417::ReadU16(p), q417::ReadU16(p + 2), q417::ReadU16(p + 4), q417::ReadU16(p + 6)};
  // Every level empties the disk alike: flash has no surface to scan.
  const uint16_t s = state.disk.Format(geometry);
  // The listing holds entries collected before the format, so continuing it would show files that
  // are gone.
  state.listing.Clear();
  state.checkDiskStep = 0;
  return Reply{s, {}, AfterAck::kNothing};
}

void RegisterDiskOperations(OperationTable& table) {
  table.Register(q417::OP_CHKDSK, HandleCheckDisk);
  table.Register(q417::OP_FORMAT, HandleFormat);
}

}  // namespace vsim
