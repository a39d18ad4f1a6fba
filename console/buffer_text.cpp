/*
 * Moves text between QString and the fixed-size parameter buffers, copying it in only when it fits
 * whole.
 */
#include "console/buffer_text.h"

#include <QFile>
#include <cstring>
#include <string>

#include "common/cp932.h"

namespace morvane {

std::optional<QByteArray> DeviceBytes(const QString& name) {
  const QByteArray utf8 = name.toUtf8();
  const std::optional<std::string> cp932 =
      q417::Utf8ToCp932(std::string_view(utf8.constData(), utf8.size()), q417::LookAlikes::kAccepted);
  if (!cp932) return std::nullopt;
  return QByteArray(cp932->data(), static_cast<qsizetype>(cp932->size()));
}

QByteArray PcBytes(const QString& path) { return QFile::encodeName(path); }

QString DeviceText(const char* buffer, int32_t room) {
  // The search for the zero stops at room, so an unterminated buffer is not read past its end.
  const size_t length = strnlen(buffer, static_cast<size_t>(room));
  return QString::fromStdString(q417::Cp932ToUtf8(std::string_view(buffer, length)));
}

bool PutText(char* buffer, int32_t room, const QByteArray& bytes) {
  // One byte is kept for the zero: with room 8, 7 bytes fit and 8 are refused.
  if (bytes.size() >= room) return false;
  std::memcpy(buffer, bytes.constData(), static_cast<size_t>(bytes.size()));
  buffer[bytes.size()] = '\0';
  return true;
}

}  // namespace morvane
