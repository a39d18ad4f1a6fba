// The state of the one command that runs in this process, shared by the controller's
// thread and the reader thread under `lock`.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "link/receive_buffer.h"
#include "link/transfer_file.h"

namespace q417 {

enum class LinkPhase : int {
  PHASE_GREETING = 0,      // negotiation: waiting for the device's greeting line
  PHASE_NEGO_ACK = 1,      // negotiation: waiting for the ACK of our answer
  PHASE_REQUEST_ACK = 2,   // request sent, waiting for its acknowledgement
  PHASE_RESPONSE = 3,      // request acknowledged, waiting for the response
  PHASE_UPLOAD_START = 4,  // transfer phases
  PHASE_UPLOAD_BLOCK = 5,
  PHASE_DOWNLOAD_BLOCK = 6,
  PHASE_SYSFILE_START = 8,
  PHASE_SYSFILE_BLOCK = 9,
};

struct Watchdog {
  bool armed = false;
  int limit = 0;    // whole seconds
  int counted = 0;  // seconds counted since arming
  bool toggle = false;
  int retries = 0;  // resends and refusals of the current step
};

// How far the sending of a file has come. A check-disk summary also sets kLastBlockOut: the
// check's last step came.
enum class EofState : int32_t {
  kMoreData = 0,      // data remains
  kLastBlockOut = 1,  // the last data block is out
  kEotOut = 2,        // EOT is out; the next ACK ends the transfer
};

constexpr int kLastPacketSize = 140;
// The longest name a disk-check step can carry, and its terminator.
constexpr int kProblemNameSize = 513;

struct CommandState {
  std::mutex lock;

  int32_t commandResult = 0;
  bool commandActive = false;
  bool cancelPending = false;
  bool controllerEnded = false;
  uint8_t currentOp = 0;
  uint8_t requestOp = 0;  // op of the request that runs; a response must carry it
  int32_t viewMode = 0;
  LinkPhase phase = LinkPhase::PHASE_GREETING;
  Watchdog watchdog;
  // Why the exchange broke off with -1, when the PC can tell (a hang-up, a listing without
  // end); empty otherwise.
  std::string endCause;

  ReceiveBuffer rx;
  // Bytes received since the engine last sent anything; bounded by kMaxUnansweredBytes.
  int32_t bytesSinceSend = 0;
  // The last byte dropped while a request waited for its acknowledgement was CR: an LF in
  // the next chunk completes a greeting line.
  bool droppedCr = false;
  uint8_t lastPacket[kLastPacketSize] = {};
  int lastLength = 0;

  int32_t blockNumber = 0;
  EofState eofState = EofState::kMoreData;
  uint8_t* outPosition = nullptr;  // where the export wants its output bytes
  int32_t outRoom = 0;
  int32_t entryCount = 0;
  uint32_t deviceFree = 0;
  int32_t powerValue = 0;
  int32_t* problemKindOut = nullptr;
  char* problemNameOut = nullptr;       // room for kProblemNameSize bytes
  int32_t* clusterCountsOut = nullptr;  // destroyed, floating
  int32_t progressPosition = 0;

  // Block transfers.
  int32_t transferSize = 0;   // upload: the file size; system file: 512; download: bytes still to come
  int32_t transferTotal = 0;  // download: the announced size
  TransferFile* localFile = nullptr;
  const uint8_t* sysFileSource = nullptr;  // the caller's 512 bytes of a system-file write
  uint16_t fileTime = 0, fileDate = 0;
  uint8_t fileAttributes = 0;
};

inline void ArmWatchdog(Watchdog& w, int seconds) {
  w.limit = seconds;
  w.counted = 0;
  w.toggle = false;
  w.armed = true;
}

inline void DisarmWatchdog(Watchdog& w) { w.armed = false; }

// The watchdog is armed and expires within `seconds` from now.
inline bool ExpiresWithin(const Watchdog& w, int seconds) { return w.armed && w.limit - w.counted <= seconds; }

}  // namespace q417
