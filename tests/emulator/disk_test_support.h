// Helpers for tests of the flash disk: a fixed clock, entry names, and a dump of the whole
// tree that shows whether an operation changed anything.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "emulator/flash_disk.h"
#include "common/dir_entry.h"
#include "common/dos_time.h"

namespace vsim::test {

// 2023-06-15 12:34:56, the time the tests' disks stand at.
constexpr q417::DosDateTime kTestNow{2023, 6, 15, 12, 34, 56};
constexpr uint16_t kTestDate = (2023 - 1980) * 512 + 6 * 32 + 15;
constexpr uint16_t kTestTime = 12 * 2048 + 34 * 32 + 28;
// Another time, for files that must keep their own.
constexpr uint16_t kOldDate = (1999 - 1980) * 512 + 12 * 32 + 31;
constexpr uint16_t kOldTime = 23 * 2048 + 58 * 32 + 29;

// "表" in CP932: its second byte is a backslash.
const std::string kHyo = "\x95\x5C";

inline std::string EntryName(const q417::DirEntry& entry) {
  return std::string(reinterpret_cast<const char*>(entry.name),
                     strnlen(reinterpret_cast<const char*>(entry.name), q417::kDirEntryNameSize));
}

inline std::vector<std::string> Names(const std::vector<q417::DirEntry>& entries) {
  std::vector<std::string> names;
  for (const q417::DirEntry& e : entries) names.push_back(EntryName(e));
  return names;
}

inline std::vector<std::string> ListNames(const FlashDisk& disk, const std::string& path) {
  std::vector<q417::DirEntry> entries;
  EXPECT_EQ(disk.List(path, entries), 0) << path;
  return Names(entries);
}

inline void DumpInto(const FlashDisk& disk, const std::string& dir, std::string& out) {
  std::vector<q417::DirEntry> entries;
  disk.List(dir.empty() ? "\\" : dir, entries);
  for (const q417::DirEntry& e : entries) {
    const std::string path = dir + "\\" + EntryName(e);
    char line[64];
    std::snprintf(line, sizeof line, " a%02X v%u %04X %04X", e.attributes, e.entryValue, e.date, e.time);
    out += path + line;
    if (e.attributes & q417::kAttributeDirectory) {
      out += "\n";
      DumpInto(disk, path, out);
    } else {
      const auto contents = disk.Contents(path);
      out += " [" + (contents ? std::string(contents->begin(), contents->end()) : std::string("?")) + "]\n";
    }
  }
}

// Every entry with its fields and contents, the current directory and the free space.
inline std::string Dump(const FlashDisk& disk) {
  std::string out = "cwd " + disk.CurrentDirectory() + " free " + std::to_string(disk.FreeBytes()) + "\n";
  DumpInto(disk, "", out);
  return out;
}

inline std::vector<uint8_t> Data(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

inline FlashDisk TestDisk(uint32_t size = FlashDisk::kDefaultSizeBytes) {
  FlashDisk disk(size);
  disk.SetClock([] { return kTestNow; });
  return disk;
}

}  // namespace vsim::test
