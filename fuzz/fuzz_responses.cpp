// The readers of the device's responses and of the listing a call hands back: a response of
// any length the engine passes on (6 to 520 bytes before its checksum), and a listing room
// with the count the device claimed for it. Nothing may be read outside them.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "cli/listing_bounds.h"
#include "common/dir_entry.h"
#include "fuzz/fuzz_check.h"
#include "link/command_state.h"
#include "link/payloads.h"
#include "link/protocol.h"

namespace {

void ReadResponse(const uint8_t* data, size_t size) {
  const int length = static_cast<int>(std::min<size_t>(size - 1, q417::kMaxResponseLength));
  if (length < q417::kMinResponseLength) return;
  // Exactly the response and its checksum, so a read past them is seen.
  std::unique_ptr<uint8_t[]> r(new uint8_t[length + 1]);
  std::memcpy(r.get(), data, length + 1);

  const q417::DirectoryPage page = q417::ReadDirectoryPage(r.get(), length);
  FUZZ_CHECK(page.entriesPresent >= 0 && page.entriesPresent <= page.count);
  if (page.entriesPresent > 0) FUZZ_CHECK(page.entries + page.entriesPresent * q417::kDirEntrySize <= r.get() + length);
  for (int i = 0; i < page.entriesPresent; ++i) (void)q417::DirEntry::IsDamaged(page.entries + i * q417::kDirEntrySize);

  (void)q417::ReadFileDescription(r.get(), length);

  const q417::CheckDiskStep step = q417::ReadCheckDiskStep(r.get(), length);
  if (!step.summary) {
    std::unique_ptr<char[]> name(new char[q417::kProblemNameSize]);
    const int n = q417::CopyName(step.name, step.nameRoom, name.get(), q417::kProblemNameSize);
    FUZZ_CHECK(n >= 0 && n < q417::kProblemNameSize && name[n] == 0);
  }
}

void JudgeRoom(const uint8_t* data, size_t size) {
  if (size < 5) return;
  int32_t count = 0;
  std::memcpy(&count, data + 1, sizeof count);
  const std::vector<uint8_t> room(data + 5, data + size);
  const vantrel::ListingVerdict v = vantrel::JudgeListing(count, room, data[0] % vantrel::kMaxListingAttempts);
  const int32_t slots = static_cast<int32_t>(room.size() / q417::kDirEntrySize);
  switch (v.kind) {
    case vantrel::ListingVerdict::kUse:
      FUZZ_CHECK(v.slots == count && count <= slots);
      break;
    case vantrel::ListingVerdict::kRelist:
      FUZZ_CHECK(v.slots > slots && v.slots <= vantrel::kMaxDirectoryEntries);
      FUZZ_CHECK(vantrel::ListingRoom(v.slots).size() == static_cast<size_t>(v.slots) * q417::kDirEntrySize);
      break;
    case vantrel::ListingVerdict::kRefuse:
      FUZZ_CHECK(!v.problem.empty());
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  if (data[0] & 1) ReadResponse(data + 1, size - 1);
  else JudgeRoom(data + 1, size - 1);
  return 0;
}
