#include "emulator/device_info_operations.h"

#include "emulator/bcd_date_time.h"
#include "emulator/operation_table.h"
#include "link/packet.h"
#include "link/payloads.h"
#include "link/protocol.h"

namespace vsim {
namespace {

constexpr size_t kPowerSize = 4;

Reply Refused(uint16_t s) { return Reply{s, {}, AfterAck::kNothing}; }

}  // namespace

Reply HandleGetTime(const Request& request, DeviceState& state, const Faults&) {
  if (!request.payload.empty()) return Refused(status::kInvalidData);
  Reply reply{status::kOk, std::vector<uint8_t>(q417::kDateTimeSize), AfterAck::kNothing};
  EncodeBcdDateTime(state.clock.Now(), reply.payload.data());
  return reply;
}

Reply HandleSetTime(const Request& request, DeviceState& state, const Faults&) {
  if (request.payload.size() != q417::kDateTimeSize) return Refused(status::kInvalidData);
  const std::optional<CalendarTime> t = DecodeBcdDateTime(request.payload.data());
  // A payload of the right size can still hold no valid time; it is refused here because
  // DeviceClock::Set requires a valid one.
  if (!t) return Refused(status::kInvalidData);
  state.clock.Set(*t);
  return Reply{};
}

Reply HandleGetPower(const Request& request, DeviceState& state, const Faults&) {
  if (!request.payload.empty()) return Refused(status::kInvalidData);
  Reply reply{status::kOk, std::vector<uint8_t>(kPowerSize), AfterAck::kNothing};
  q417::WriteU32(reply.payload.data(), static_cast<uint32_t>(state.power));
  return reply;
}

Reply HandleGetSystemFile(const Request& request, DeviceState& state, const Faults&) {
  if (!request.payload.empty()) return Refused(status::kInvalidData);
  return Reply{status::kOk, {state.sysFile.begin(), state.sysFile.end()}, AfterAck::kNothing};
}

Reply HandleSetSystemFile(const Request& request, DeviceState&, const Faults&) {
  if (!request.payload.empty()) return Refused(status::kInvalidData);
  Reply reply{status::kOk, {}, AfterAck::kReceiveSystemFile};
  reply.transfer.size = q417::kSysFileSize;
  return reply;
}

void RegisterDeviceInfoOperations(OperationTable& table) {
  table.Register(q417::OP_GTIME, HandleGetTime);
  table.Register(q417::OP_STIME, HandleSetTime);
  table.Register(q417::OP_GPOWER, HandleGetPower);
  table.Register(q417::OP_GSYSFILE, HandleGetSystemFile);
  table.Register(q417::OP_SSYSFILE, HandleSetSystemFile);
}

}  // namespace vsim
