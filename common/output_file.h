// A PC file written from start to end (a download, the system file), as its target's kind
// wants it (see output_target.h). A regular file is replaced only when everything has
// succeeded, so a failure leaves the old file and no partial one; a FIFO, a device or a file
// somebody opened for us (/dev/stdout) is written in place, and what was written stays.
//
// Writes in place never wait for a slow reader (they run where the link must go on): what
// the reader has not taken yet is kept and handed over at Finish.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "common/output_target.h"
#include "common/pc_cause.h"

namespace q417 {

class OutputFile {
 public:
  // What a download puts on the file besides its bytes.
  struct Stamp {
    int64_t modified = 0;   // seconds, also the access time
    bool readOnly = false;  // no write permission for anybody; else the owner may write
  };

  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Opens the temporary file beside the target (after removing the temporaries that dead
  // processes left in that folder), or the FIFO or device itself. False with Cause().
  bool Open(const std::string& target);
  bool InPlace() const { return m_target.kind == OutputKind::kInPlace; }

  bool Write(const uint8_t* bytes, size_t n);
  // Free bytes where the file is stored; INT64_MAX for a FIFO or a device; -1, with
  // Cause(), when it cannot be told.
  int64_t FreeSpace();

  // Replace: gives the file the stamp (when there is one), the kept permission bits of the
  // file it replaces, then puts it in place. In place: hands over what is left, waiting for
  // the reader. False with Cause(); WriteFailed() tells a failed write from the other steps.
  bool Finish(const std::optional<Stamp>& stamp);
  // Closes and removes the temporary file.
  void Discard();

  const PcCause& Cause() const { return m_cause; }
  bool WriteFailed() const { return m_writeFailed; }
  // The path the user gave.
  const std::string& Target() const { return m_given; }

 private:
  bool OpenTemporary();
  bool OpenInPlace();
  bool Drain(bool wait);
  bool FinishReplace(const std::optional<Stamp>& stamp);
  bool Fail(const char* doing, int error);
  void Close();

  int m_fd = -1;
  std::string m_given;
  OutputTarget m_target;
  std::string m_temporary;
  std::string m_pending;  // in place: bytes the reader has not taken yet
  PcCause m_cause;
  bool m_writeFailed = false;
};

}  // namespace q417
