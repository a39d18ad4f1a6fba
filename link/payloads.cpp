/*
 * Converts between values and the byte layouts of command payloads and responses. The Build
 * functions fill a buffer the caller has made large enough and return the bytes used, which is the
 * payload size to frame. The Read functions take a whole response, header included, so their
 * offsets count from its first byte. They hand out pointers into that response, which must outlive
 * the result.
 */
#include "link/payloads.h"

#include <algorithm>
#include <cstring>

#include "link/packet.h"

namespace q417 {
namespace {

// Reads a field only when the response holds it; a short response reads as zeros.
uint16_t U16At(const uint8_t* r, int length, int offset) { return offset + 2 <= length ? ReadU16(r + offset) : 0; }
uint32_t U32At(const uint8_t* r, int length, int offset) { return offset + 4 <= length ? ReadU32(r + offset) : 0; }

}  // namespace

// No terminator or length is written; the returned size alone tells where the name ends.
int BuildOneName(uint8_t* payload, const char* name, size_t length) {
  std::memcpy(payload, name, length);
  return static_cast<int>(length);
}

// Both lengths include the terminating zero: "A" and "BC" give 02 00 03 00, then 41 00, then 42 43
// 00, 9 bytes in all.
int BuildTwoNames(uint8_t* payload, const char* first, size_t firstLength, const char* second, size_t secondLength) {
  const uint16_t l1 = static_cast<uint16_t>(firstLength + 1), l2 = static_cast<uint16_t>(secondLength + 1);
  WriteU16(payload, l1);
  WriteU16(payload + 2, l2);
  std::memcpy(payload + 4, first, firstLength);
  payload[4 + firstLength] = 0;
  std::memcpy(payload + 4 + l1, second, secondLength);
  payload[4 + l1 + secondLength] = 0;
  return 4 + l1 + l2;
}

int BuildGeometry(uint8_t* payload, int32_t block, int32_t sector, int32_t cluster, int32_t header) {
  const int32_t values[] = {block, sector, cluster, header};
  for (int i = 0; i < 4; ++i) WriteU16(payload + 2 * i, static_cast<uint16_t>(values[i]));
  return 8;
}

// Anything outside 1 to 3 falls back to level 1.
uint8_t FormatLevel(int32_t level) { return (level >= 1 && level <= 3) ? static_cast<uint8_t>(level) : 1; }

int BuildUploadDescription(uint8_t* payload, const char* name, size_t length, int32_t size, uint16_t dosTime,
                           uint16_t dosDate, uint8_t attributes) {
  WriteU16(payload, static_cast<uint16_t>(length));
  std::memcpy(payload + 2, name, length);
  uint8_t* p = payload + 2 + length;
  WriteU32(p, static_cast<uint32_t>(size));
  WriteU16(p + 4, dosTime);
  WriteU16(p + 6, dosDate);
  // Bit 0, the DOS read-only attribute, is never sent.
  p[8] = attributes & ~0x01;
  // 2 bytes of length before the name and 9 after it make the 11.
  return static_cast<int>(length) + 11;
}

int BuildDateTime(uint8_t* payload, const uint8_t* dateTime) {
  std::memcpy(payload, dateTime, kDateTimeSize);
  return kDateTimeSize;
}

DirectoryPage ReadDirectoryPage(const uint8_t* response, int length) {
  DirectoryPage page;
  page.freeBytes = U32At(response, length, 8);
  page.count = U16At(response, length, 12);
  page.entries = response + 14;
  // The announced count is capped by the whole 22-byte entries that arrived: with length 60, (60 -
  // 14) / 22 = 2, even if count says 5.
  page.entriesPresent = length > 14 ? std::min<int>(page.count, (length - 14) / 22) : 0;
  return page;
}

FileDescription ReadFileDescription(const uint8_t* response, int length) {
  FileDescription d;
  d.size = static_cast<int32_t>(U32At(response, length, 6));
  d.dosTime = U16At(response, length, 10);
  d.dosDate = U16At(response, length, 12);
  d.attributes = length > 14 ? response[14] : 0;
  return d;
}

// The second byte selects the layout and is read unchecked, so the response must hold at least two
// bytes.
CheckDiskStep ReadCheckDiskStep(const uint8_t* response, int length) {
  CheckDiskStep step;
  step.summary = response[1] == 0;
  if (step.summary) {
    step.destroyedClusters = U16At(response, length, 6);
    step.floatingClusters = U16At(response, length, 8);
  } else {
    step.problemKind = length > 6 ? response[6] : 0;
    step.name = response + 7;
    step.nameRoom = std::max(0, length - 7);
  }
  return step;
}

// Stops at a zero byte, the end of the input or a full buffer, and always terminates when room is
// positive: room 5 takes at most 4 characters.
int CopyName(const uint8_t* name, int available, char* out, int room) {
  if (room <= 0) return 0;
  int n = 0;
  while (n < available && n < room - 1 && name[n] != 0) {
    out[n] = static_cast<char>(name[n]);
    ++n;
  }
  out[n] = 0;
  return n;
}

}  // namespace q417
