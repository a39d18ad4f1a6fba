// One directory entry as the device sends it and as u_dir stores it: 22 bytes, little-endian
// (DOS time, DOS date, a further value, attributes, a 13-byte zero-terminated name).
#pragma once

#include <cstdint>
#include <cstring>

#include "common/little_endian.h"

namespace q417 {

constexpr int kDirEntrySize = 22;
constexpr int kDirEntryNameSize = 13;  // zero-terminated
// The DOS attribute bits of a directory entry.
constexpr uint8_t kAttributeReadOnly = 0x01;
constexpr uint8_t kAttributeHidden = 0x02;
constexpr uint8_t kAttributeSystem = 0x04;
constexpr uint8_t kAttributeVolume = 0x08;
constexpr uint8_t kAttributeDirectory = 0x10;
constexpr uint8_t kAttributeArchive = 0x20;
// The largest file an upload can announce: its size travels as a signed 32-bit number.
constexpr uint32_t kMaxFileBytes = 0x7FFFFFFF;

struct DirEntry {
  uint16_t time = 0;
  uint16_t date = 0;
  uint32_t entryValue = 0;
  uint8_t attributes = 0;
  uint8_t name[kDirEntryNameSize] = {};

  static DirEntry Parse(const uint8_t* bytes) {
    DirEntry e;
    e.time = ReadU16(bytes);
    e.date = ReadU16(bytes + 2);
    e.entryValue = ReadU32(bytes + 4);
    e.attributes = bytes[8];
    std::memcpy(e.name, bytes + 9, kDirEntryNameSize);
    return e;
  }

  void Serialize(uint8_t* bytes) const {
    WriteU16(bytes, time);
    WriteU16(bytes + 2, date);
    WriteU32(bytes + 4, entryValue);
    bytes[8] = attributes;
    std::memcpy(bytes + 9, name, kDirEntryNameSize);
  }

  // Erased flash reads as 0xFF: any field left that way marks the entry as damaged.
  static bool IsDamaged(const uint8_t* bytes) {
    const DirEntry e = Parse(bytes);
    bool nameErased = true;
    for (int i = 0; i < 8; ++i) nameErased = nameErased && e.name[i] == 0xFF;
    return e.attributes == 0xFF || e.time == 0xFFFF || e.date == 0xFFFF || e.entryValue == 0xFFFFFFFF || nameErased;
  }
};

}  // namespace q417
