// Downloads and uploads on the controller harness: a file, its blocks as the device frames
// them, and commands started up to the first block.
#pragma once

#include <algorithm>

#include "controller_harness.h"
#include "link/block.h"
#include "link/packet.h"
#include "link/protocol.h"

namespace q417::testing {

// Plays the device's side of a transfer, so that a test begins with its request acknowledged and
// answered. Pattern supplies the content and Block frames one piece of it; each struct's
// constructor fills in the state before Start, then feeds ACK and the response in that order. The
// state points at the struct's own members, so a copy would still refer to the original.
inline const Bytes kAck = {ACK}, kNak = {NAK}, kCan = {CAN}, kEot = {EOT};

inline Bytes Pattern(size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 7 + 3);
  return b;
}

// Numbers start at 1, and a block must not begin past the end of the file: the subtraction is
// unsigned and would wrap. The last block hands BuildBlock only the bytes that remain.
inline Bytes Block(int32_t number, const Bytes& file) {
  Bytes b(kBlockSize);
  const size_t from = static_cast<size_t>(number - 1) * kBlockDataSize;
  const size_t n = std::min<size_t>(kBlockDataSize, file.size() - from);
  BuildBlock(b.data(), number, file.data() + from, n);
  return b;
}

inline Bytes Description(int32_t size, uint16_t time = 0x6000, uint16_t date = 0x5A21, uint8_t attributes = 0x21) {
  Bytes d(9);
  WriteU32(d.data(), static_cast<uint32_t>(size));
  WriteU16(d.data() + 4, time);
  WriteU16(d.data() + 6, date);
  d[8] = attributes;
  return d;
}

struct Download {
  // A size of zero or less gives an empty file, while Description still reports the size as given.
  explicit Download(int32_t size, uint16_t status = 0, int32_t viewMode = 0) : file(Pattern(size > 0 ? size : 0)) {
    h.state.localFile = &local;
    h.Start(OP_DOWNLOAD, viewMode, {'F'});
    h.Feed(kAck);
    h.Feed(Response(OP_DOWNLOAD, status, Description(size)));
  }
  ControllerHarness h;
  MemoryFile local;
  Bytes file;
};

struct Upload {
  explicit Upload(size_t size, int32_t viewMode = 0) {
    local.data = Pattern(size);
    h.state.localFile = &local;
    h.state.transferSize = static_cast<int32_t>(size);
    h.Start(OP_UPLOAD, viewMode, {'F'});
    h.Feed(kAck);
    h.Feed(Response(OP_UPLOAD, 0));
  }
  std::vector<Bytes> BlocksSent() const {
    std::vector<Bytes> blocks;
    for (const auto& w : h.Writes())
      if (w.bytes.size() == kBlockSize) blocks.push_back(w.bytes);
    return blocks;
  }
  ControllerHarness h;
  MemoryFile local;
};

struct SysFileWrite {
  explicit SysFileWrite(int32_t viewMode = 0) : sys(Pattern(512)) {
    h.state.sysFileSource = sys.data();
    h.state.transferSize = 512;
    h.Start(OP_SSYSFILE, viewMode);
    h.Feed(kAck);
    h.Feed(Response(OP_SSYSFILE, 0));
  }
  ControllerHarness h;
  Bytes sys;
};

}  // namespace q417::testing
