// What an operation handler answers: the response's status, sub-code and payload, and what
// the device does once the PC has acknowledged the response.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "emulator/transfer_plan.h"
#include "link/protocol.h"

namespace vsim {

// TAMRIX status numbers (DOS error numbers), and when this device gives each. A refused
// operation changes nothing, on the disk or in the host folder behind it.
namespace status {
constexpr uint16_t kOk = 0;
// An op or sub-code the device does not know (format level outside 1..3, listing sub
// other than 1 and 2).
constexpr uint16_t kInvalidFunction = 1;
// The last part of a path names nothing: delete, the source of copy, the old name of rename,
// download.
constexpr uint16_t kFileNotFound = 2;
// Empty, too long or malformed name; a directory on the way that does not exist or is a
// file; chdir, rmdir or a listing of something that does not exist (or, for chdir and
// rmdir, is a file); ".." above the root; an upload name of 0 or more than 63 bytes.
constexpr uint16_t kPathNotFound = 3;
// Delete of a directory or a read-only file, copy of a directory, mkdir of a name that
// exists, rmdir of a non-empty directory or of the root, a directory renamed into another
// directory, download of a directory, upload onto a directory or a read-only file; the host
// folder refused the change.
constexpr uint16_t kAccessDenied = 5;
// The payload does not have its op's shape: two-name lengths that do not add up, a missing
// or early NUL, a NUL inside a one-name payload, a payload where none belongs, a geometry
// that is not 8 bytes, an upload description whose name length does not add up or whose size
// is negative; a clock setting that is not 6 bytes of BCD or not a real date and time.
constexpr uint16_t kInvalidData = 13;
// A drive other than A:.
constexpr uint16_t kInvalidDrive = 15;
// rmdir of the current directory.
constexpr uint16_t kCurrentDirectory = 16;
// A listing continuation with no listing under way (an empty listing is status 0 with no
// entries, never this).
constexpr uint16_t kNoMoreFiles = 18;
// The host folder failed to write for a reason other than those above.
constexpr uint16_t kWriteFault = 29;
// A copy, a new file or an upload that does not fit in the free space.
constexpr uint16_t kDiskFull = 39;
// Copy or rename onto a name that exists (a directory's included).
constexpr uint16_t kFileExists = 80;
}  // namespace status

enum class AfterAck {
  kNothing,            // the exchange is over
  kUnlink,             // the PC ended the link: greet again
  kSendFile,           // download: the plan's contents go out as blocks
  kReceiveFile,        // upload: the file comes in as blocks and is stored at the plan's path
  kReceiveSystemFile,  // system-file write: four blocks replace the system file
};

struct Reply {
  uint16_t status = status::kOk;
  // The bytes after the status; at most kMaxReplyPayload.
  std::vector<uint8_t> payload;
  AfterAck afterAck = AfterAck::kNothing;
  // The response's sub-code (a check-disk finding is told apart from the summary by it).
  uint8_t sub = 0;
  // For the AfterAck values that start a block transfer.
  TransferPlan transfer{};
};

// The largest response length field less the header and the status.
constexpr size_t kMaxReplyPayload = q417::kMaxResponseLength - q417::kMinResponseLength;

}  // namespace vsim
