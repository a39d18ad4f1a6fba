// One program run's link to the device: the port and speed chosen, the negotiation before
// the first command and the end after the last, the time limit, and the one-line report of a
// failure on stderr.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "cli/command_line.h"
#include "cli/exit_status.h"
#include "cli/interrupt_watch.h"
#include "cli/response_deadline.h"
#include "common/device_operation.h"
#include "q417tov32.h"

namespace vantrel {

using q417::DeviceOperation;
class HolderClient;

class Session {
 public:
  explicit Session(const CommandLine& line);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Resolves --port; false with *error for a malformed one. A link holder that serves the port
  // takes every call from then on (FindHolder).
  bool SelectPort(std::string* error);
  // Sends the calls to the port's link holder when one serves it: no negotiation, no end.
  void FindHolder();
  bool ViaHolder() const { return m_holder != nullptr; }
  const std::string& PortPath() const { return m_portPath; }

  // Negotiates (after ending a link that `connect` left), unless the link is open already;
  // with --wait, a link another program holds is waited for. Reports its own failure.
  ExitStatus Open();
  bool IsOpen() const { return m_open; }
  // Ends the link when it is open. A failed end after a failed command is not reported.
  ExitStatus Close();
  // Leaves the device linked after the program ends (for `connect`).
  void KeepLinked();

  // The arguments every export takes first.
  int32_t Port() const { return m_port; }
  int32_t Baud() const { return m_line.baudCode; }
  // --timeout is the library's time limit of the whole call; without it the response deadline
  // alone bounds each call, on silence, so that a long transfer at line speed goes on.
  int32_t ViewMode() const { return m_line.timeoutSeconds.value_or(0); }
  int Deadline(CallKind kind) const { return DeadlineSeconds(kind, m_line.timeoutSeconds, m_line.deadlineSeconds); }

  // Runs call(port, viewMode, baud, &result) unless Ctrl-C came, under the deadline of its
  // kind; returns the result code (-5 when the deadline cut it off).
  template <class Call>
  int32_t Run(Call&& call) {
    return Run(CallKind::kQuick, std::forward<Call>(call));
  }
  template <class Call>
  int32_t Run(CallKind kind, Call&& call) {
    const CancellableCall underWay;
    if (Cancelled()) return Q417_CANCELLED;
    int32_t result = 0;
    m_silentSeconds = 0;
    {
      const ResponseDeadline deadline(Deadline(kind));
      call(m_port, ViewMode(), Baud(), &result);
      if (result == Q417_CANCELLED && deadline.Expired() && !Cancelled()) {
        result = Q417_TIMEOUT;
        m_silentSeconds = Deadline(kind);
      }
    }
    if (result != 0) m_failed = true;
    return result;
  }

  // Prints "vantrel: WHAT: result CODE: TEXT[: MEANING][: CAUSE]" and returns the exit status.
  // operation picks Morvane's text where a code's meaning depends on the command; a DOS error
  // number adds its plain meaning, and the cause says why or what to do. Without a cause, the
  // library's PC-side cause of the last command is given, when it has one.
  ExitStatus Fail(const std::string& what, int32_t code, std::optional<DeviceOperation> operation,
                  const std::string& cause = {});
  // A failure on the PC side with no device command behind it.
  ExitStatus FailLocal(const std::string& what, const std::string& cause);
  // --verify found a difference: "vantrel: WHAT: verify failed: CAUSE".
  ExitStatus VerifyFailed(const std::string& what, const std::string& cause);

  bool Cancelled() const;

 private:
  int32_t NegotiateOnce();

  const CommandLine& m_line;
  int32_t m_port = 1;
  std::string m_portPath;
  bool m_open = false;
  bool m_failed = false;
  bool m_keepLinked = false;
  int m_silentSeconds = 0;  // the last call's deadline, when it cut the call off
  std::unique_ptr<HolderClient> m_holder;
  std::string m_holderRefusal;  // why a holder of the port turned us away
};

// A failure after which no further device command is tried: the link broke, is held by
// another program, ran out of time, or the user cancelled.
bool StopsFurtherCommands(int32_t code);
// The same for a status a command ended with: after it no further name or operand is tried.
bool StopsFurtherNames(const Session& session, ExitStatus status);

// Prints "vantrel: TEXT" as one line, whatever names it holds: control characters escaped.
void PrintFailureLine(const std::string& text);

// Prints a usage mistake and returns kExitUsage.
ExitStatus UsageError(const std::string& message);

}  // namespace vantrel
