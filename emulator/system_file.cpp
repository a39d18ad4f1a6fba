/*
 * Supplies the system file's bytes, either built in or read from a host file whose size must match
 * exactly.
 */
#include "emulator/system_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "emulator/unique_fd.h"

namespace vsim {
namespace {

constexpr char kDefaultTitle[] = "TAMRIX SYSTEM FILE";
constexpr size_t kDefaultHeaderSize = 32;

}  // namespace

SystemFile DefaultSystemFile() {
  SystemFile file;
  file.fill(0xFF);
  std::fill(file.begin(), file.begin() + kDefaultHeaderSize, 0);
  // Copied after the zero fill, and without the literal's own terminator; the zeros behind it end
  // the text.
  std::memcpy(file.data(), kDefaultTitle, sizeof kDefaultTitle - 1);
  return file;
}

bool LoadSystemFile(const std::string& path, SystemFile& file, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = "system file " + path + ": " + why;
    return false;
  };
  // O_NONBLOCK: a FIFO named by mistake must not hang the start.
  const UniqueFd fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.Valid()) return fail(std::strerror(errno));
  // Collected in a local array so that the caller's file stays unchanged on failure.
  SystemFile read{};
  size_t done = 0;
  // One byte more than fits shows a file that is too long.
  uint8_t extra = 0;
  for (;;) {
    // Once the array is full, one more byte is asked for. At 512 bytes a result of 0 ends the loop
    // with success; a further byte makes done 513 and the file too long. Short reads simply
    // continue at done.
    uint8_t* into = done < read.size() ? read.data() + done : &extra;
    const size_t room = done < read.size() ? read.size() - done : 1;
    const ssize_t n = ::read(fd.Get(), into, room);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(std::strerror(errno));
    if (n == 0) break;
    done += static_cast<size_t>(n);
    if (done > read.size()) break;
  }
  if (done != read.size()) {
    return fail("must hold exactly " + std::to_string(read.size()) + " bytes" +
                (done > read.size() ? " (it holds more)" : " (it holds " + std::to_string(done) + ")"));
  }
  file = read;
  return true;
}

}  // namespace vsim
