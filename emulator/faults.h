// Misbehaviour the emulated device can be told to show, so tests can reach the library's
// error paths. Every field can be changed while the device runs.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "emulator/check_disk_script.h"
#include "emulator/damaged_entry.h"

namespace vsim {

struct Faults {
  static constexpr int kStandardPageSize = 5;

  // The transmit line is cut: the device still hears and acts, but nothing it sends leaves it.
  bool silent = false;
  // The next k intact requests are refused with NAK and not carried out.
  int nakRequests = 0;
  // Every request is refused with CAN and not carried out.
  bool canRequests = false;
  // The next k transmissions of a response (resends included) carry a wrong checksum.
  int corruptResponses = 0;
  // Responses go out in pieces of this many bytes, splitGapMs apart (0: in one piece).
  int splitChunk = 0;
  int splitGapMs = 0;
  // Time between the ACK of a request and its response.
  int responseDelayMs = 0;
  // The response carries this op instead of the request's.
  std::optional<uint8_t> wrongOp;
  // The negotiation answer is heard but never acknowledged; the device stays unlinked.
  bool noAckAfterAnswer = false;
  // CR LF goes out before the negotiation ACK (the library must skip it).
  bool crlfBeforeAck = false;
  // One letter goes out before the negotiation ACK, strayGapMs ahead of it (0: together).
  bool strayBeforeAck = false;
  int strayGapMs = 0;
  // op -> status: that op fails with this status, is not carried out, and carries no payload.
  std::map<uint8_t, uint16_t> statusFor;
  // Entries per listing page; the library takes a page of fewer than 5 as the last one.
  int pageSize = kStandardPageSize;
  // Every listing page claims this many entries, whatever it holds.
  std::optional<uint16_t> claimedEntries;
  // Listings never end: every page is full, the directory's entries over and over again.
  bool endlessListing = false;
  // The device streams 0x00 without end, until the PC's CAN or its next request: after the
  // ACK of a request instead of carrying it out, or at a download's start NAK instead of
  // block 1.
  enum class Babble { kNever, kAfterRequestAck, kAtDownloadStart };
  Babble babble = Babble::kNever;
  // That entry of every listing goes out damaged.
  std::optional<DamagedEntry> damagedEntry;
  // A listed entry of this name (as stored) goes out named these bytes instead (at most 12),
  // as a hostile device names its files: control characters, a newline, bytes of no CP932.
  std::map<std::string, std::string> listedAs;
  CheckDiskScript checkDisk;

  // Block transfers. Block knobs count the blocks of each transfer from 1 (0: off) and act
  // in every transfer while they are set.
  // Download: after the PC's ACK of this block it goes out once more, as if the ACK was lost.
  int lostAckBlock = 0;
  // Download: this block's first transmission carries a wrong sum.
  int corruptBlock = 0;
  // Download: EOT follows this block although bytes remain.
  int earlyEotAfterBlock = 0;
  // Download: the file description gives this size, whatever the file holds.
  std::optional<int32_t> announcedSize;
  // Upload and system-file write: the NAK that asks for the first block never goes out.
  bool noStartNak = false;
  // Upload and system-file write: this block is answered once with NAK.
  int nakBlock = 0;
  // Download: CAN instead of this block. Upload and system-file write: CAN instead of the
  // answer to this block.
  int canAtBlock = 0;
  // Every transfer: once this block is out (download) or answered (upload, system file),
  // nothing more leaves the device until the transfer ends; it still hears the PC.
  int silentAfterBlock = 0;
};

}  // namespace vsim
