// Drives one command's controller without threads or real time: a recording port, a link
// that always opens, and a dialog whose timers run on a virtual clock.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "commands/command_request.h"
#include "commands/controller.h"
#include "link/link_port.h"
#include "link/transfer_file.h"

namespace q417::testing {

using Bytes = std::vector<uint8_t>;

struct Write {
  long atMs;
  Bytes bytes;
};

class RecordingPort : public LinkPort {
 public:
  void WritePort(const uint8_t* bytes, size_t count) override {
    writes.push_back({*nowMs, Bytes(bytes, bytes + count)});
  }
  void WriteBlock(const uint8_t* bytes, size_t count) override { WritePort(bytes, count); }
  void PurgeInput() override { ++purges; }
  std::string LineLossCause() const override { return lossCause; }

  // Every write that equals bytes.
  int CountOf(const Bytes& bytes) const {
    int n = 0;
    for (const auto& w : writes) n += w.bytes == bytes;
    return n;
  }
  std::vector<long> TimesOf(const Bytes& bytes) const {
    std::vector<long> t;
    for (const auto& w : writes)
      if (w.bytes == bytes) t.push_back(w.atMs);
    return t;
  }

  std::vector<Write> writes;
  int purges = 0;
  std::string lossCause;  // what the driver would say of a line gone
  // Borrowed from the dialog's clock. WritePort reads through it, so it must be set before the
  // first write.
  const long* nowMs = nullptr;
};

class FakeLink : public LinkControl {
 public:
  void ConfigurePort(int32_t port, int32_t baudCode) override {
    configuredPort = port;
    configuredBaud = baudCode;
  }
  bool OtherProcessOwnsPort() override { return otherOwner; }
  // The attempt is counted even when linkStarts makes it fail.
  bool StartLink(uint8_t, ReaderSink&) override { return ++starts, linkStarts; }
  void StopLink(uint8_t currentOp) override { stoppedWithOp.push_back(currentOp); }
  void DrainStaleInput() override { ++drains; }
  LinkPort& Port() override { return port; }

  RecordingPort port;
  bool otherOwner = false;
  bool linkStarts = true;
  int starts = 0;
  int drains = 0;
  int32_t configuredPort = 0, configuredBaud = 0;
  std::vector<uint8_t> stoppedWithOp;
};

class VirtualDialog : public ControllerHost {
 public:
  // Starting an id that already runs replaces it, and its first period counts from now.
  void StartTimer(int id, int periodMs) override { timers[id] = {periodMs, nowMs + periodMs}; }
  void StopTimer(int id) override { timers.erase(id); }
  void EndDialog() override { ended = true, endedAtMs = nowMs, ++ends; }
  // Unlike EndDialog alone, this also drops the timers.
  void PostEnd() override {
    timers.clear();
    EndDialog();
  }
  void ShowDialog(bool minimised) override { shownMinimised = minimised, shown = true; }
  bool DialogEnabled() override { return enabled; }
  void EnableDialog() override { enabled = true; }
  void EnableCancel() override { cancelEnabled = true; }
  void ShowCancelText() override { cancelTextShown = true; }
  void PostProgress(int steps) override { progress.push_back(steps); }

  struct Timer {
    int period;
    long due;
  };
  std::map<int, Timer> timers;
  long nowMs = 0;
  bool ended = false;
  long endedAtMs = -1;
  int ends = 0;  // every end of the modal run, from either thread
  std::vector<int> progress;
  bool shown = false, shownMinimised = false, enabled = false, cancelEnabled = false, cancelTextShown = false;
};

class ControllerHarness {
 public:
  ControllerHarness() : controller(state, link, dialog) { link.port.nowMs = &dialog.nowMs; }

  void Start(uint8_t op, int32_t viewMode, const Bytes& payload = {}, uint8_t sub = 0) {
    state.viewMode = viewMode;
    CommandRequest request;
    // The payload is copied without a length check, so it must fit the request's buffer.
    std::copy(payload.begin(), payload.end(), request.payload());
    request.Set(op, sub, static_cast<int>(payload.size()));
    request.port = 1;
    request.baudCode = 4;
    controller.Start(request);
  }

  // What the reader thread does with one chunk.
  void Feed(const Bytes& chunk) {
    // A command that has ended takes no more input; a test that reuses the harness has to clear
    // ended first.
    if (dialog.ended) return;
    // A false result means that the reader is to stop, and it reports its exit on the way out.
    if (!controller.OnChunk(chunk.data(), chunk.size())) controller.OnReaderExit();
  }

  // Lets virtual time pass, jumping from one due timer to the next (the watchdog first).
  void Advance(long ms) {
    // Virtual time moves only here. Each pass jumps to the earliest due time, so a 10 s timer
    // costs one step and fires at exactly 10000 ms.
    const long until = dialog.nowMs + ms;
    while (!dialog.ended) {
      // With no timer running FirstDue is LONG_MAX, and the wait simply passes.
      const long next = FirstDue();
      if (next > until) break;
      // The maximum keeps the clock from running back when a timer was already due.
      dialog.nowMs = std::max(dialog.nowMs, next);
      // A new timer id has to be added here: one that is due but not listed would keep its due
      // time, and the loop would never get past it.
      for (int id : {int(TIMER_WATCHDOG), int(TIMER_LIMIT)}) {
        // Looked up afresh, since the watchdog's handler may have stopped the other timer.
        auto it = dialog.timers.find(id);
        if (it == dialog.timers.end() || it->second.due > dialog.nowMs) continue;
        // The next due time is set before the call, because the handler may stop the timer, which
        // invalidates the iterator, or restart it, and then the new due time would be shifted by a
        // period.
        it->second.due += it->second.period;
        controller.OnTimer(id);
        if (dialog.ended) break;
      }
    }
    if (!dialog.ended) dialog.nowMs = std::max(dialog.nowMs, until);
  }

  // Runs until the dialog ends (or limit ms passed); the end time in ms.
  long RunToEnd(long limitMs = 120000) {
    // Gives -1 when the limit passes without an end, since endedAtMs then keeps its initial value.
    Advance(limitMs);
    return dialog.endedAtMs;
  }

  int32_t Result() const { return state.commandResult; }
  long FirstDue() const {
    long first = LONG_MAX;
    for (const auto& [id, timer] : dialog.timers) first = std::min(first, timer.due);
    return first;
  }
  const std::vector<Write>& Writes() const { return link.port.writes; }

  CommandState state;
  FakeLink link;
  VirtualDialog dialog;
  // Declared last, so that state, link and dialog are built before it and destroyed after it.
  Controller controller;
};

// A PC file in memory.
class MemoryFile : public TransferFile {
 public:
  long Read(uint8_t* bytes, size_t n) override {
    if (failReads) return -1;
    // Short only at the end of the data: 300 bytes read in blocks of 128 give 128, 128, 44 and
    // then 0.
    const size_t m = std::min(n, data.size() - readAt);
    std::copy(data.begin() + readAt, data.begin() + readAt + m, bytes);
    readAt += m;
    return static_cast<long>(m);
  }
  bool Write(const uint8_t* bytes, size_t n) override {
    if (failWrites) return false;
    data.insert(data.end(), bytes, bytes + n);
    return true;
  }
  int64_t FreeSpace() override { return freeSpace; }

  Bytes data;
  size_t readAt = 0;
  bool failReads = false, failWrites = false;
  int64_t freeSpace = 1 << 30;
};

// A response as the device frames it: op, sub, length, status, payload, checksum.
Bytes Response(uint8_t op, uint16_t status, const Bytes& payload = {}, uint8_t sub = 0);

}  // namespace q417::testing
