// Texts into and out of the parameter buffers. Device names travel as CP932 bytes, PC paths
// as the file system's own bytes; both must fit their buffer with the terminating zero.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

namespace morvane {

// The CP932 bytes of a device name; nullopt when CP932 cannot express it.
std::optional<QByteArray> DeviceBytes(const QString& name);
// The bytes of a local path as the file system takes them.
QByteArray PcBytes(const QString& path);
// A zero-terminated device text (at most room bytes) decoded for display.
QString DeviceText(const char* buffer, int32_t room);

// Copies bytes and a terminating zero; false, and the buffer untouched, when they do not fit.
bool PutText(char* buffer, int32_t room, const QByteArray& bytes);

}  // namespace morvane
