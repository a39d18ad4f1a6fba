// The PC file of a transfer as the engine sees it: read or written block by block on the
// reader thread. The transfer exports give the real file; unit tests a memory one.
#pragma once

#include <cstddef>
#include <cstdint>

namespace q417 {

class TransferFile {
 public:
  virtual ~TransferFile() = default;
  // Up to n bytes; 0 at the end, -1 on a read error.
  virtual long Read(uint8_t* bytes, size_t n) = 0;
  virtual bool Write(const uint8_t* bytes, size_t n) = 0;
  // Free bytes of the filesystem that holds the file; -1 when it cannot be told.
  virtual int64_t FreeSpace() = 0;
};

// Told after each block that was acknowledged (upload, system file) or received intact
// (download): the block's number and the transfer's size, for the progress bar.
class ProgressSink {
 public:
  virtual ~ProgressSink() = default;
  virtual void BlockDone(int32_t blockNumber, int32_t size) = 0;
};

}  // namespace q417
