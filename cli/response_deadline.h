// The response deadline of vantrel's own device calls. The library lets a call at ViewMode 0
// wait as long as the device takes between its ACK and its response; a program run from a
// script must end, so every call runs under a deadline on silence: it is cancelled (through
// q417_cancel) when it has run this long with no transfer block moving, and then reported as
// a time limit (-5).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vantrel {

// What a device call does, for its deadline.
enum class CallKind {
  kQuick,  // listings, clock, version, power, file operations, system file, transfers
  kLong,   // format and disk check: the device works a while before it answers
  kProbe,  // whether a device that stopped answering answers again; ending the link
};

// The deadline of kind in seconds (0: none): the default of its kind, or the config's
// deadline, never longer than --timeout (which limits the whole call; 0 waits for ever).
int DeadlineSeconds(CallKind kind, std::optional<int> timeoutSeconds, std::optional<int> deadlineSeconds);

// The cause a call cut off by its deadline is reported with.
std::string SilenceText(int seconds);

// Watches one call on the calling thread for its lifetime. Every transfer block the library
// reports starts the deadline again. seconds 0 watches nothing.
class ResponseDeadline {
 public:
  explicit ResponseDeadline(int seconds);
  ~ResponseDeadline();
  ResponseDeadline(const ResponseDeadline&) = delete;
  ResponseDeadline& operator=(const ResponseDeadline&) = delete;
  // Whether the deadline ran out and the call was cancelled for it.
  bool Expired() const;
};

// The library has one progress callback; the deadline needs it too, so the progress line
// registers here instead. NULL turns it off.
using TransferListener = void (*)(void* context, int64_t bytesDone, int64_t bytesTotal);
void SetTransferListener(TransferListener listener, void* context);

}  // namespace vantrel
