#include "cli/session.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "cli/device_calls.h"
#include "cli/device_errors.h"
#include "cli/holder_client.h"
#include "cli/interrupt_watch.h"
#include "cli/library_cause.h"
#include "cli/link_holder.h"
#include "cli/link_marker.h"
#include "cli/link_recovery.h"
#include "cli/name_escaping.h"
#include "cli/port_access.h"
#include "common/network_address.h"
#include "common/result_texts.h"
#include "q417tov32.h"

namespace vantrel {
namespace {

// Ending the link after a failure must not keep a script waiting for a device that is gone.
constexpr int32_t kEndAfterFailureSeconds = 3;
constexpr int kMaxPortNumber = 255;
// How often --wait asks again for a link another program holds.
constexpr auto kBusyRetry = std::chrono::milliseconds(200);

// Morvane's texts break their lines for a message box; here they are one line.
std::string OneLine(std::string text) {
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  return text;
}

}  // namespace

Session::Session(const CommandLine& line) : m_line(line) {}

Session::~Session() {
  Close();
  if (m_holder) UseDevice(nullptr);
}

void Session::FindHolder() {
  if (m_holder) return;
  m_holder = HolderClient::Connect(m_portPath, &m_holderRefusal);
  if (m_holder) UseDevice(m_holder.get());
}

bool Session::SelectPort(std::string* error) {
  const std::string& port = m_line.port;
  if (port.size() > 3 && (port.compare(0, 3, "COM") == 0 || port.compare(0, 3, "com") == 0) &&
      port.find_first_not_of("0123456789", 3) == std::string::npos) {
    const long n = std::strtol(port.c_str() + 3, nullptr, 10);
    if (n < 1 || n > kMaxPortNumber) {
      *error = "--port: COM1 to COM" + std::to_string(kMaxPortNumber);
      return false;
    }
    m_port = static_cast<int32_t>(n);
    const std::string variable = "VANTREL_COM" + std::to_string(n);
    const char* published = std::getenv(variable.c_str());
    m_portPath = published && *published ? published : "/dev/ttyS" + std::to_string(n - 1);
    FindHolder();
    return true;
  }
  if (port.empty()) {
    *error =
        "--port: COMn, the path of a serial device such as /dev/ttyUSB0, or rfc2217://HOST:PORT or "
        "socket://HOST:PORT";
    return false;
  }
  // A relative path is taken from the working folder now: the shell's lcd must not move it.
  std::error_code failed;
  const std::string path =
      port[0] == '/' || q417::IsNetworkPortName(port) ? port : std::filesystem::absolute(port, failed).string();
  if (failed) {
    *error = "--port " + port + ": " + failed.message();
    return false;
  }
  // The library opens port n at $VANTREL_COM<n>: a name is published as COM1 of this process.
  m_port = 1;
  m_portPath = path;
  // NOLINTNEXTLINE(concurrency-mt-unsafe): set on the main thread, while no export runs.
  setenv("VANTREL_COM1", path.c_str(), 1);
  FindHolder();
  return true;
}

int32_t Session::NegotiateOnce() {
  // A marked link is ended here already; the negotiation need not end it again.
  const bool marked = LinkMarked(m_portPath);
  if (marked) {
    int32_t result = 0;
    Device().u_end(nullptr, m_port, m_line.timeoutSeconds.value_or(kEndAfterFailureSeconds), Baud(), &result);
    // Busy or cancelled: the link may still be up, so the next run tries again.
    if (result == Q417_BUSY) return result;
    if (result != Q417_CANCELLED) UnmarkLink(m_portPath);
  }
  return Negotiate(m_port, Baud(), WaitsFor(m_line.timeoutSeconds, m_line.greetWaitSeconds), !marked, m_portPath);
}

ExitStatus Session::Open() {
  if (m_open) return kExitOk;
  // The holder has the link: its calls need no negotiation of ours.
  if (m_holder) {
    m_open = true;
    return kExitOk;
  }
  if (!m_holderRefusal.empty())
    return Fail("connect " + m_portPath, Q417_ERR_COMM, DeviceOperation::kConnect, m_holderRefusal);
  // --wait: a link another program holds is tried again until it comes free.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(m_line.waitSeconds);
  int32_t result = NegotiateOnce();
  while (result == Q417_BUSY && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(kBusyRetry);
    if (Interrupted()) {
      result = Q417_CANCELLED;
      break;
    }
    result = NegotiateOnce();
  }
  if (result == 0) {
    m_open = true;
    return kExitOk;
  }
  std::string cause;
  if (result == Q417_ERR_COMM) cause = PortOpenProblem(m_portPath);
  if (result == Q417_TIMEOUT) cause = "the device on " + m_portPath + " did not greet: is it on and the cable in?";
  if (result == Q417_BUSY) {
    const std::string holder = DescribeLinkHolder(m_port);
    cause = (holder.empty() ? "another program held the link" : holder) +
            (m_line.waitSeconds > 0 ? "; it did not come free within --wait" : "; --wait SECONDS waits for it");
  }
  return Fail("connect " + m_portPath, result, DeviceOperation::kConnect, cause);
}

ExitStatus Session::Close() {
  if (!m_open) return kExitOk;
  m_open = false;
  if (m_holder) return kExitOk;
  if (m_keepLinked) {
    MarkLink(m_portPath);
    return kExitOk;
  }
  // The library's own time limit bounds the end: it runs after Ctrl-C too, unwatched.
  int32_t viewMode = Deadline(CallKind::kProbe);
  if (m_failed && (viewMode == 0 || viewMode > kEndAfterFailureSeconds)) viewMode = kEndAfterFailureSeconds;
  int32_t result = 0;
  Device().u_end(nullptr, m_port, viewMode, Baud(), &result);
  if (result == 0 || m_failed) return kExitOk;
  return Fail("disconnect", result, DeviceOperation::kDisconnect);
}

void Session::KeepLinked() { m_keepLinked = true; }

bool Session::Cancelled() const { return Interrupted(); }

ExitStatus Session::Fail(const std::string& what, int32_t code, std::optional<DeviceOperation> operation,
                         const std::string& cause) {
  m_failed = true;
  std::string line = what + ": result " + std::to_string(code) + ": " + OneLine(q417::ResultTextFor(code, operation));
  if (code > 0) {
    if (const std::string meaning = DosErrorMeaning(code); !meaning.empty()) line += ": " + meaning;
  }
  std::string why = cause;
  if (why.empty())
    why = code == Q417_TIMEOUT && m_silentSeconds > 0 ? SilenceText(m_silentSeconds) : LibraryCause(code);
  if (!why.empty()) line += ": " + why;
  PrintFailureLine(line);
  return ExitStatusFor(code);
}

ExitStatus Session::VerifyFailed(const std::string& what, const std::string& cause) {
  m_failed = true;
  PrintFailureLine(what + ": verify failed: " + cause);
  return kExitVerify;
}

bool StopsFurtherCommands(int32_t code) {
  return code == Q417_ERR_COMM || code == Q417_CANCELLED || code == Q417_TIMEOUT || code == Q417_BUSY;
}

bool StopsFurtherNames(const Session& session, ExitStatus status) {
  return session.Cancelled() || status == kExitLink || status == kExitBusy || status == kExitTimeout;
}

void PrintFailureLine(const std::string& text) { std::fprintf(stderr, "vantrel: %s\n", EscapedText(text).c_str()); }

ExitStatus Session::FailLocal(const std::string& what, const std::string& cause) {
  return Fail(what, Q417_ERR_PC, std::nullopt, cause);
}

ExitStatus UsageError(const std::string& message) {
  PrintFailureLine(message + " (see vantrel --help)");
  return kExitUsage;
}

}  // namespace vantrel
