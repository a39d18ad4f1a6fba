#include "cli/listing_bounds.h"

#include <algorithm>

#include "q417tov32.h"

namespace vantrel {
namespace {

constexpr uint8_t kUnwritten = 0xFF;

bool Written(const uint8_t* slot) {
  return !std::all_of(slot, slot + Q417_DIR_ENTRY_SIZE, [](uint8_t b) { return b == kUnwritten; });
}

ListingVerdict Refuse(std::string problem) { return {ListingVerdict::kRefuse, 0, std::move(problem)}; }

}  // namespace

std::vector<uint8_t> ListingRoom(int32_t slots) {
  const size_t bounded = static_cast<size_t>(std::clamp<int32_t>(slots, 0, kMaxDirectoryEntries));
  return std::vector<uint8_t>(bounded * Q417_DIR_ENTRY_SIZE, kUnwritten);
}

ListingVerdict JudgeListing(int32_t count, const std::vector<uint8_t>& room, int attempt) {
  const int32_t slots = static_cast<int32_t>(room.size() / Q417_DIR_ENTRY_SIZE);
  if (count < 0) return Refuse("the listing's entry count is negative (" + std::to_string(count) + ")");
  if (count > kMaxDirectoryEntries)
    return Refuse("the device claims " + std::to_string(count) +
                  " entries in one directory; a directory holds at most " + std::to_string(kMaxDirectoryEntries));
  if (count > slots) {
    if (attempt + 1 >= kMaxListingAttempts)
      return Refuse("the device's entry count changed on each of " + std::to_string(kMaxListingAttempts) + " listings");
    return {ListingVerdict::kRelist, count, {}};
  }
  for (int32_t i = 0; i < count; ++i) {
    if (!Written(room.data() + static_cast<size_t>(i) * Q417_DIR_ENTRY_SIZE))
      return Refuse("the device claims " + std::to_string(count) + " entries and sent " + std::to_string(i));
  }
  return {ListingVerdict::kUse, count, {}};
}

}  // namespace vantrel
