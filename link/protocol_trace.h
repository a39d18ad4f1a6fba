// The protocol trace: when VANTREL_TRACE names a file, one line per event on the link is
// appended to it, for looking at what went over the wire after the fact.
//
// Every line is
//   YYYY-MM-DD HH:MM:SS.uuuuuu +SSSS.uuuuuu KIND text
// local wall-clock time, then seconds on the monotonic clock since the trace was opened, then
// one of these kinds:
//   OPEN /dev/ttyUSB0 19200 bit/s         OPEN /dev/ttyS9 failed: ENOENT
//   CLOSE /dev/ttyUSB0
//   LOWLAT on                             LOWLAT off: ENOTTY
//   TX 5: 07 00 04 00 F4 |.....|          RX 3: 4C 4E 4B |LNK|
//   LINES CTS=1 DSR=0 RI=0 DCD=0          LINES none          (modem lines read)
//   LINE RTS on                           LINE DTR off        (modem lines set)
//   MODE HANDSHAKE                        (how the line was set up)
//   PHASE REQUEST_ACK -> RESPONSE
//   WATCHDOG REQUEST_ACK retry 2
// A PHASE line is written when the event that made the change (a chunk, a tick, the start of a
// command) has been handled, so it follows that event's TX lines.
// Each line goes out in one write() on an O_APPEND descriptor, so lines from the reader thread
// and the caller's thread never mix. The file has mode 0600 (made so when it was not): it holds
// file contents.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "common/pc_cause.h"

namespace q417 {

enum class LinkPhase : int;

namespace trace {

// The trace's descriptor, -1 when tracing is off.
extern std::atomic<int> g_fd;

// The one test the hot paths make; nothing is formatted when it is false.
inline bool Enabled() { return g_fd.load(std::memory_order_relaxed) >= 0; }

// Opens the file VANTREL_TRACE names (closing any trace before); off when it is unset or
// empty, and off with one line on stderr when it names no file of ours that can be written
// (see OpenPrivateAppendFile: a regular file of the user, made 0600; never a FIFO, a device
// or a link). Called when the port is opened.
void OpenFromEnvironment();
// Opens `path` for tracing; false (and tracing off, with *cause when given) when it cannot
// be opened.
bool Open(const char* path, PcCause* cause = nullptr);
void Close();

// One line of free text after the time stamps.
void Line(const char* format, ...) __attribute__((format(printf, 1, 2)));
// "TX"/"RX" with the bytes in hex and as printable ASCII.
void Chunk(const char* direction, const uint8_t* bytes, size_t n);
void Phase(LinkPhase before, LinkPhase after);
void WatchdogExpiry(LinkPhase phase, int retries);

const char* PhaseName(LinkPhase phase);

}  // namespace trace
}  // namespace q417
