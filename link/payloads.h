// Request payloads the library builds and response payloads it reads. Offsets in the
// readers count from the start of the response packet.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/bcd_clock.h"  // kDateTimeSize

namespace q417 {

// Limits of device names, counted without the terminating zero.
constexpr size_t kMaxPathLength = 126;  // one-name payloads
constexpr size_t kMaxMkdirPathLength = 63;
constexpr size_t kMaxTwoNameLength = 62;  // each name of copy and rename
constexpr size_t kMaxUploadNameLength = 63;

// Builders write at `payload` and return the payload size.
// One-name: the name's bytes without a terminator.
int BuildOneName(uint8_t* payload, const char* name, size_t length);
// Two-name: 16-bit L1, 16-bit L2 (lengths with terminator), then both names with terminators.
int BuildTwoNames(uint8_t* payload, const char* first, size_t firstLength, const char* second, size_t secondLength);
// Geometry: the low 16 bits of block, sector, cluster, header.
int BuildGeometry(uint8_t* payload, int32_t block, int32_t sector, int32_t cluster, int32_t header);
// A format level outside 1..3 goes out as 1.
uint8_t FormatLevel(int32_t level);
// Upload description: 16-bit n, the device name (n bytes), 32-bit size, DOS time, DOS date,
// attribute byte with the read-only bit cleared.
int BuildUploadDescription(uint8_t* payload, const char* name, size_t length, int32_t size, uint16_t dosTime,
                           uint16_t dosDate, uint8_t attributes);
// Date-time: the six packed-BCD bytes as given.
int BuildDateTime(uint8_t* payload, const uint8_t* dateTime);

struct DirectoryPage {
  uint32_t freeBytes = 0;
  uint16_t count = 0;                // as the device claims it
  const uint8_t* entries = nullptr;  // count entries of 22 bytes, as far as the response holds them
  int entriesPresent = 0;            // entries actually inside the response, at most count
};
DirectoryPage ReadDirectoryPage(const uint8_t* response, int length);

struct FileDescription {
  int32_t size = 0;
  uint16_t dosTime = 0;
  uint16_t dosDate = 0;
  uint8_t attributes = 0;
};
FileDescription ReadFileDescription(const uint8_t* response, int length);

struct CheckDiskStep {
  bool summary = false;  // response sub 0: the check is over
  uint16_t destroyedClusters = 0, floatingClusters = 0;
  uint8_t problemKind = 0;
  const uint8_t* name = nullptr;  // the name as far as the response holds it
  int nameRoom = 0;               // bytes from the name to the checksum
};
CheckDiskStep ReadCheckDiskStep(const uint8_t* response, int length);

// Copies a name that ends at its zero or at the end of the response, whichever comes first,
// into out (room bytes), always terminated. Returns the bytes written without the zero.
int CopyName(const uint8_t* name, int available, char* out, int room);

}  // namespace q417
