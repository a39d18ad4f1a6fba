// The exchange engine and its controller with the fuzzer as the device, on a virtual clock.
// Input: op index, a parameter byte, a view-mode index (index 7: four more bytes give it
// whole), then a script: bytes the device sends, with these bytes as steps between chunks:
//   F0 the chunk ends here          F1..F7 (n-F0) x 250 ms pass    F8 t: t x 100 ms pass
//   FC the line is lost             FD the user cancels            FF b: b is device data
// After the script the device is silent. A command with a time limit must end by it; one
// without must end by itself unless it waits for a response or a greeting (which may go on
// as long as the device is silent), and then a cancel must end it within the cancel wait.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "common/bcd_clock.h"
#include "fuzz/fuzz_check.h"
#include "link/protocol.h"
#include "link/retry_limits.h"
#include "q417tov32.h"
#include "tests/engine/controller_harness.h"

namespace q417::testing {
namespace {

constexpr uint8_t kOps[] = {OP_NEGO,   OP_VER,      OP_DIR,      OP_RESET,  OP_END,      OP_DEL,   OP_FORMAT,
                            OP_REN,    OP_COPY,     OP_MKDIR,    OP_RMDIR,  OP_CHDIR,    OP_GTIME, OP_STIME,
                            OP_GPOWER, OP_GSYSFILE, OP_SSYSFILE, OP_CHKDSK, OP_DOWNLOAD, OP_UPLOAD};
constexpr int32_t kViewModes[] = {0, 1, 2, 5, -1, -2, 60};
constexpr int kWholeViewMode = 7;
// Silence after the script before a caller without a time limit gives up and cancels.
constexpr long kPatienceMs = 400'000;
// Longer time limits are waited out like none (a virtual hour costs each input 7200 ticks).
constexpr int32_t kLongestCheckedLimit = 600;

bool KnownResult(int32_t r) {
  // The device's status word, or one of the library's own codes.
  return (r >= 0 && r <= 0xFFFF) || r == Q417_ERR_COMM || r == Q417_CANCELLED || r == Q417_TIMEOUT || r == Q417_BUSY ||
         r == Q417_ERR_PC;
}

class Input {
 public:
  Input(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
  bool Done() const { return m_at >= m_size; }
  uint8_t Next() { return m_at < m_size ? m_data[m_at++] : 0; }

 private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_at = 0;
};

// The caller's buffers, each exactly as large as the export's contract says, so the sanitizer
// sees any write past one.
struct Outputs {
  std::unique_ptr<uint8_t[]> out;
  std::unique_ptr<char[]> problemName{new char[kProblemNameSize]};
  std::unique_ptr<int32_t[]> clusterCounts{new int32_t[2]};
  int32_t problemKind = 0;
  uint8_t sysFile[kSysFileSize] = {};
};

void RunOne(const uint8_t* data, size_t size) {
  Input in(data, size);
  const uint8_t op = kOps[in.Next() % std::size(kOps)];
  const uint8_t parameter = in.Next();
  const uint8_t modeIndex = in.Next() % (std::size(kViewModes) + 1);
  int32_t viewMode = 0;
  if (modeIndex == kWholeViewMode) {
    uint32_t whole = 0;
    for (int i = 0; i < 4; ++i) whole = whole << 8 | in.Next();
    viewMode = static_cast<int32_t>(whole);
  } else {
    viewMode = kViewModes[modeIndex];
  }

  ControllerHarness h;
  Outputs o;
  MemoryFile local;
  CommandState& s = h.state;
  int outSize = 0;
  switch (op) {
    case OP_VER:
      outSize = kVersionSize;
      break;
    case OP_GTIME:
      outSize = kDateTimeSize;
      break;
    case OP_GSYSFILE:
      outSize = kSysFileSize;
      break;
    case OP_DIR:
      outSize = parameter;
      s.outRoom = parameter;
      break;
    default:
      break;
  }
  if (outSize > 0) o.out.reset(new uint8_t[outSize]);
  s.outPosition = o.out.get();
  s.problemKindOut = &o.problemKind;
  s.problemNameOut = o.problemName.get();
  s.clusterCountsOut = o.clusterCounts.get();
  s.sysFileSource = o.sysFile;
  s.localFile = &local;
  if (op == OP_UPLOAD) {
    local.data.assign(static_cast<size_t>(parameter) * 37, 0x5A);
    s.transferSize = static_cast<int32_t>(local.data.size());
  }
  if (op == OP_SSYSFILE) s.transferSize = kSysFileSize;
  local.freeSpace = parameter & 1 ? 1 << 30 : parameter * 64;

  h.Start(op, viewMode, {'*', '.', '*'}, op == OP_DIR ? 1 : 0);
  const long startMs = h.dialog.nowMs;
  if (s.viewMode > 0 && !h.dialog.ended)
    FUZZ_CHECK(h.dialog.timers.count(TIMER_LIMIT) && h.dialog.timers[TIMER_LIMIT].period > 0);

  Bytes chunk;
  bool lineGone = false;  // the reader thread has ended: nothing more reaches the engine
  auto flush = [&] {
    if (!chunk.empty() && !lineGone) h.Feed(chunk);
    chunk.clear();
  };
  while (!in.Done()) {
    const uint8_t b = in.Next();
    if (b < 0xF0) {
      chunk.push_back(b);
      continue;
    }
    switch (b) {
      case 0xF0:
        flush();
        break;
      case 0xF8:
        flush(), h.Advance(100L * in.Next());
        break;
      case 0xFC:
        flush();
        if (!lineGone) h.controller.OnLineLost(), h.controller.OnReaderExit();
        lineGone = true;
        break;
      case 0xFD:
        flush(), h.controller.OnCancel();
        break;
      case 0xFF:
        chunk.push_back(in.Next());
        break;
      default:
        if (b <= 0xF7) flush(), h.Advance(250L * (b - 0xF0));
        break;  // F9..FB, FE: spare
    }
    FUZZ_CHECK(s.rx.ReceivedCount() < ReceiveBuffer::kSize);
  }
  flush();

  // The device says nothing more.
  const int32_t effective = s.viewMode;
  if (effective > 0 && effective <= kLongestCheckedLimit) {
    const long limitMs = startMs + static_cast<long>(effective) * 1000;
    h.Advance(std::max(limitMs - h.dialog.nowMs, 0L) + 1000);
    FUZZ_CHECK(h.dialog.ended);
  } else {
    h.Advance(kPatienceMs);
    if (!h.dialog.ended) {
      const bool waitsForAnswer = s.phase == LinkPhase::PHASE_RESPONSE && !s.watchdog.armed;
      const bool negotiates = s.requestOp == OP_NEGO;
      FUZZ_CHECK(waitsForAnswer || negotiates);
      h.controller.OnCancel();
      h.Advance((kCancelWaitSeconds + 1) * 1000L);
      FUZZ_CHECK(h.dialog.ended);
      FUZZ_CHECK(h.Result() == Q417_CANCELLED);
    }
  }
  FUZZ_CHECK(!s.commandActive);
  FUZZ_CHECK(KnownResult(h.Result()));
  h.controller.Finish();
}

}  // namespace
}  // namespace q417::testing

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  q417::testing::RunOne(data, size);
  return 0;
}
