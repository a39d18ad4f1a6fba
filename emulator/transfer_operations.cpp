/*
 * Turns download and upload requests into a reply plus a transfer plan; no file block is sent or
 * stored here. Each handler runs its checks in order, and the first status other than kOk skips
 * the rest. A refusal carries kNothing, so no transfer follows it.
 */
#include "emulator/transfer_operations.h"

#include <string>
#include <utility>

#include "emulator/name_payload.h"
#include "emulator/operation_table.h"
#include "emulator/upload_description.h"
#include "common/dir_entry.h"
#include "link/packet.h"
#include "link/payloads.h"
#include "link/protocol.h"

namespace vsim {
namespace {

std::vector<uint8_t> FileDescription(int32_t size, uint16_t time, uint16_t date, uint8_t attributes) {
  std::vector<uint8_t> d(kFileDescriptionSize);
  // Offsets 0, 4, 6 and 8 fill the 9 bytes exactly; a size of -1 goes in as 0xFFFFFFFF.
  q417::WriteU32(d.data(), static_cast<uint32_t>(size));
  q417::WriteU16(d.data() + 4, time);
  q417::WriteU16(d.data() + 6, date);
  d[8] = attributes;
  return d;
}

}  // namespace

Reply HandleDownload(const Request& request, DeviceState& state, const Faults& faults) {
  std::string path;
  q417::DirEntry entry;
  std::vector<uint8_t> contents;
  uint16_t s = ReadOneName(request.payload, q417::kMaxPathLength, false, path);
  if (s == status::kOk) s = state.disk.ReadFile(path, entry, contents);
  // A refusal keeps the 9-byte length, as the sized vector starts out all zero.
  if (s != status::kOk) return Reply{s, std::vector<uint8_t>(kFileDescriptionSize), AfterAck::kNothing};
  // The override changes only the number announced: with 1000 set and a 300-byte file, the
  // description says 1000 but the plan holds 300 bytes.
  const int32_t size = faults.announcedSize.value_or(static_cast<int32_t>(contents.size()));
  Reply reply{status::kOk, FileDescription(size, entry.time, entry.date, entry.attributes), AfterAck::kSendFile};
  reply.transfer.contents = std::move(contents);
  return reply;
}

Reply HandleUpload(const Request& request, DeviceState& state, const Faults&) {
  UploadDescription d;
  uint16_t s = ReadUploadDescription(request.payload, d);
  // Has to come before the cast below, which would turn -1 into 2^64 - 1 bytes.
  if (s == status::kOk && d.size < 0) s = status::kInvalidData;
  if (s == status::kOk) s = state.disk.CheckWrite(d.name, static_cast<uint64_t>(d.size));
  if (s != status::kOk) return Reply{s, {}, AfterAck::kNothing};
  Reply reply{status::kOk, {}, AfterAck::kReceiveFile};
  // The name can be moved out only now, since CheckWrite needed it above.
  reply.transfer.path = std::move(d.name);
  reply.transfer.size = static_cast<uint32_t>(d.size);
  reply.transfer.date = d.date;
  reply.transfer.time = d.time;
  reply.transfer.attributes = d.attributes;
  return reply;
}

void RegisterTransferOperations(OperationTable& table) {
  table.Register(q417::OP_DOWNLOAD, HandleDownload);
  table.Register(q417::OP_UPLOAD, HandleUpload);
}

}  // namespace vsim
