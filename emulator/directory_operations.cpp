/*
 * Answers the requests to make, remove and change directories and to list one. The first three
 * read one name from the payload and hand it to a FlashDisk method, whose status goes back in the
 * reply. A listing spreads over several requests: the start request collects the directory's
 * entries, applies the listing faults and loads them into state.listing, and start and continue
 * requests alike then send one page from there. A continue request therefore depends on the state
 * an earlier start left behind.
 */
#include "emulator/directory_operations.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "emulator/name_payload.h"
#include "emulator/operation_table.h"
#include "common/dir_entry.h"
#include "link/packet.h"
#include "link/payloads.h"
#include "link/protocol.h"

namespace vsim {
namespace {

// Unused word, free bytes, entry count.
constexpr size_t kPageHeaderSize = 8;
// Together the two asserts pin kMaxPageSize to the largest count that fits: 23 entries must fit
// behind the 8-byte header and 24 must not.
static_assert(kPageHeaderSize + kMaxPageSize * q417::kDirEntrySize <= kMaxReplyPayload);
static_assert(kPageHeaderSize + (kMaxPageSize + 1) * q417::kDirEntrySize > kMaxReplyPayload);

using PathAction = uint16_t (FlashDisk::*)(std::string_view);

// The disk is touched only when the name was read with kOk; otherwise the reading's own status is
// the reply.
Reply WithPath(const Request& request, DeviceState& state, size_t maxLength, PathAction action) {
  std::string path;
  uint16_t s = ReadOneName(request.payload, maxLength, false, path);
  if (s == status::kOk) s = (state.disk.*action)(path);
  return Reply{s, {}, AfterAck::kNothing};
}

void Damage(q417::DirEntry& entry, EntryField field) {
  switch (field) {
    case EntryField::kTime:
      entry.time = 0xFFFF;
      break;
    case EntryField::kDate:
      entry.date = 0xFFFF;
      break;
    case EntryField::kEntryValue:
      entry.entryValue = 0xFFFFFFFF;
      break;
    case EntryField::kAttributes:
      entry.attributes = 0xFF;
      break;
    case EntryField::kName:
      std::memset(entry.name, 0xFF, sizeof entry.name);
      break;
  }
}

Reply Page(DeviceState& state, const Faults& faults) {
  // Keeps the page within what the asserts above cover: a fault value of 0 gives pages of one
  // entry, and 100 gives pages of 23.
  const int pageSize = std::clamp(faults.pageSize, 1, kMaxPageSize);
  const std::vector<q417::DirEntry> entries =
      state.listing.NextPage(static_cast<size_t>(pageSize), faults.endlessListing);
  Reply reply;
  reply.payload.resize(kPageHeaderSize + entries.size() * q417::kDirEntrySize);
  uint8_t* p = reply.payload.data();
  q417::WriteU16(p, 0);
  q417::WriteU32(p + 2, state.disk.FreeBytes());
  // A claimed count changes only this header word; the payload still carries the real entries, so
  // the two can disagree.
  q417::WriteU16(p + 6, faults.claimedEntries.value_or(static_cast<uint16_t>(entries.size())));
  for (size_t i = 0; i < entries.size(); ++i) entries[i].Serialize(p + kPageHeaderSize + i * q417::kDirEntrySize);
  return reply;
}

Reply StartListing(const Request& request, DeviceState& state, const Faults& faults) {
  // A new listing replaces one under way, even when it fails.
  state.listing.Clear();
  std::string path;
  std::vector<q417::DirEntry> entries;
  uint16_t s = ReadOneName(request.payload, q417::kMaxPathLength, true, path);
  if (s == status::kOk) s = state.disk.List(path, entries);
  if (s != status::kOk) return Reply{s, {}, AfterAck::kNothing};
  // The position counts from 0 over the whole listing, not within a page: with pages of 23,
  // position 30 is the eighth entry of the second page. A position past the end damages nothing.
  if (faults.damagedEntry && faults.damagedEntry->position < entries.size()) {
    Damage(entries[faults.damagedEntry->position], faults.damagedEntry->field);
  }
  for (q417::DirEntry& e : entries) {
    const auto renamed = faults.listedAs.find(reinterpret_cast<const char*>(e.name));
    if (renamed == faults.listedAs.end()) continue;
    // Clearing first leaves no tail of a longer old name, and copying at most one byte less than
    // the field keeps its last byte NUL.
    std::memset(e.name, 0, sizeof e.name);
    std::memcpy(e.name, renamed->second.data(), std::min(renamed->second.size(), sizeof e.name - 1));
  }
  state.listing.Start(std::move(entries));
  return Page(state, faults);
}

}  // namespace

Reply HandleMakeDirectory(const Request& request, DeviceState& state, const Faults&) {
  return WithPath(request, state, q417::kMaxMkdirPathLength, &FlashDisk::MakeDirectory);
}

Reply HandleRemoveDirectory(const Request& request, DeviceState& state, const Faults&) {
  return WithPath(request, state, q417::kMaxPathLength, &FlashDisk::RemoveDirectory);
}

Reply HandleChangeDirectory(const Request& request, DeviceState& state, const Faults&) {
  return WithPath(request, state, q417::kMaxPathLength, &FlashDisk::ChangeDirectory);
}

Reply HandleDirectory(const Request& request, DeviceState& state, const Faults& faults) {
  switch (request.sub) {
    case kListingStart:
      return StartListing(request, state, faults);
    case kListingContinue:
      // The refusal leaves the listing where it was, so a correct continue request can still
      // follow.
      if (!request.payload.empty()) return Reply{status::kInvalidData, {}, AfterAck::kNothing};
      // Like a DOS "find next" after the last match.
      if (!state.listing.Active()) return Reply{status::kNoMoreFiles, {}, AfterAck::kNothing};
      return Page(state, faults);
    default:
      return Reply{status::kInvalidFunction, {}, AfterAck::kNothing};
  }
}

void RegisterDirectoryOperations(OperationTable& table) {
  table.Register(q417::OP_MKDIR, HandleMakeDirectory);
  table.Register(q417::OP_RMDIR, HandleRemoveDirectory);
  table.Register(q417::OP_CHDIR, HandleChangeDirectory);
  table.Register(q417::OP_DIR, HandleDirectory);
}

}  // namespace vsim
