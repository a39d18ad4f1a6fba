// The PC file of a transfer. An upload reads an existing file; a download writes a new
// temporary file beside its target and puts it in the target's place only when everything
// succeeded, so a failed download never destroys or leaves a file.
#pragma once

#include <cstdint>
#include <string>

#include "link/transfer_file.h"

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
  // last change in local DOS form, attributes with the read-only bit cleared).
  bool OpenForReading(const std::string& path, LocalProperties& properties);

  // Download: creates the temporary file in the target's folder. False when the folder
  // does not exist or cannot be written, or the target is a directory.
  bool CreateBeside(const std::string& target);
  // Gives the file the device's date and time (local time) and attributes, then puts it in
  // the target's place. False, with the temporary file removed, when any step fails.
  bool Commit(uint16_t dosDate, uint16_t dosTime, uint8_t attributes);
  // Removes the temporary file of an unfinished download.
  void Discard();

  long Read(uint8_t* bytes, size_t n) override;
  bool Write(const uint8_t* bytes, size_t n) override;
  int64_t FreeSpace() override;

 private:
  void Close();

  int m_fd = -1;
  std::string m_target;
  std::string m_temporary;
};

}  // namespace q417
