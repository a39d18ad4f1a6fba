// The PC file of a transfer. An upload reads an existing regular file; a download writes
// its target as an OutputFile does: a regular file through a temporary file beside it that
// takes its place only when everything succeeded (so a failed download never destroys or
// leaves a file), a FIFO or a device in place.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "link/transfer_file.h"
#include "common/output_file.h"
#include "common/pc_cause.h"

namespace q417 {

struct LocalProperties {
  int32_t size = 0;
  uint16_t dosTime = 0, dosDate = 0;
  uint8_t attributes = 0;
};

class LocalFile : public TransferFile {
 public:
  LocalFile() = default;
  ~LocalFile() override;
  LocalFile(const LocalFile&) = delete;
  LocalFile& operator=(const LocalFile&) = delete;

  // Upload: opens an existing regular file for reading and tells its properties (size,
  // last change in local DOS form, attributes with the read-only bit cleared). Anything
  // but a regular file is refused without waiting (a FIFO would block open()).
  bool OpenForReading(const std::string& path, LocalProperties& properties);

  // Download: opens the target for writing. False, with Cause(), when its folder does not
  // exist or cannot be written, or it is a directory or another kind that cannot be written.
  bool OpenForWriting(const std::string& target);
  // Gives the file the device's date and time (local time) and attributes and puts it in
  // the target's place; in place, hands over what is left. 0, or the result code: -1 when
  // a write failed, -16 for any other step.
  int32_t Commit(uint16_t dosDate, uint16_t dosTime, uint8_t attributes);
  // Removes the temporary file of an unfinished download.
  void Discard();

  // The engine refused a download for want of room: says how much was missing, unless the
  // free space could not be read at all (which said so itself).
  void NoteTooLittleRoom(int64_t needed);

  long Read(uint8_t* bytes, size_t n) override;
  bool Write(const uint8_t* bytes, size_t n) override;
  int64_t FreeSpace() override;

  // Why the last step failed on the PC side.
  PcCause Cause() const;
  // After a failed upload: that the file's size is no longer the `announced` one, or that more
  // than that was read (it changed while it was sent, and the device refused it); else none.
  PcCause SizeChangeCause(int32_t announced) const;

 private:
  // Hands the gathered blocks of a regular target on; false when the write failed.
  bool FlushWrites();

  int m_readFd = -1;
  std::string m_readPath;
  // The file moves in pieces of many blocks: a system call per 128-byte block would cost a
  // transfer more CPU than its line does.
  std::vector<uint8_t> m_readAhead;
  size_t m_readPos = 0;
  int64_t m_readTotal = 0;
  std::vector<uint8_t> m_writeBehind;
  OutputFile m_output;
  int64_t m_lastFree = -1;
  PcCause m_cause;  // of reading, and of the room the engine found too small
};

}  // namespace q417
