// Requests as the exports build them, for tests that drive the presentation directly.
#pragma once

#include <QByteArray>
#include <cstring>

#include "commands/command_request.h"
#include "link/packet.h"

namespace q417::test {

inline CommandRequest Request(uint8_t op, const QByteArray& payload = {}, uint8_t sub = 0) {
  CommandRequest request;
  std::memcpy(request.payload(), payload.constData(), static_cast<size_t>(payload.size()));
  request.Set(op, sub, static_cast<int>(payload.size()));
  return request;
}

// L1, L2, first name and NUL, second name and NUL.
inline QByteArray TwoNames(const QByteArray& first, const QByteArray& second) {
  QByteArray payload(4, '\0');
  WriteU16(reinterpret_cast<uint8_t*>(payload.data()), static_cast<uint16_t>(first.size() + 1));
  WriteU16(reinterpret_cast<uint8_t*>(payload.data()) + 2, static_cast<uint16_t>(second.size() + 1));
  payload += first + '\0' + second + '\0';
  return payload;
}

// n, the device name, then size, time, date and attributes of the local file.
inline QByteArray UploadName(const QByteArray& name) {
  QByteArray payload(2, '\0');
  WriteU16(reinterpret_cast<uint8_t*>(payload.data()), static_cast<uint16_t>(name.size()));
  payload += name + QByteArray(9, '\x01');
  return payload;
}

}  // namespace q417::test
