// What a listing may claim. The count u_dir returns is the device's word, summed over pages:
// a hostile or broken device can claim more entries than it sent, or than any directory
// holds. Nothing is allocated or walked on that word beyond these bounds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vantrel {

// A FAT directory holds at most this many entries (2 MiB of 32-byte slots).
constexpr int32_t kMaxDirectoryEntries = 65536;
// A count larger than the room is listed again with room for it; a count that grows every
// time is not chased further.
constexpr int kMaxListingAttempts = 3;
// DOS paths hold at most 64 bytes, so no real tree is deeper: a walk (rm -r, ls -R) stops there.
constexpr int kMaxTreeDepth = 32;

// Room for `slots` entries, filled with 0xFF: the library stores no entry that reads so
// (it is a damaged one), so a slot still all 0xFF afterwards was never written.
std::vector<uint8_t> ListingRoom(int32_t slots);

struct ListingVerdict {
  enum Kind {
    kUse,     // count entries are in the room
    kRelist,  // list again with room for `slots` entries
    kRefuse,  // the listing cannot be right: `problem` says why
  } kind = kUse;
  int32_t slots = 0;
  std::string problem;
};

// Judges the count one u_dir call returned with result 0 and the room it was given.
ListingVerdict JudgeListing(int32_t count, const std::vector<uint8_t>& room, int attempt);

}  // namespace vantrel
