#include "cli/response_deadline.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "cli/device_calls.h"
#include "q417tov32.h"

namespace vantrel {
namespace {

struct DeadlineRow {
  CallKind kind;
  int seconds;
};

// The defaults, in one place so that a configuration can change them. A quick call's
// response comes within a second from a working device; 30 s also carries a listing of a
// few hundred entries at 2400 bit/s. A format or disk check of a full flash disk takes minutes.
constexpr DeadlineRow kDeadlines[] = {
    {CallKind::kQuick, 30},
    {CallKind::kLong, 600},
    {CallKind::kProbe, 3},
};

using Clock = std::chrono::steady_clock;
// A cancel that comes before the call has registered with the library finds nothing to
// cancel; it is tried again this often until it lands or the call is over.
constexpr auto kCancelRetry = std::chrono::milliseconds(10);

std::atomic<TransferListener> g_listener{nullptr};
std::atomic<void*> g_listenerContext{nullptr};

// One watching thread for the process: at most one call runs at a time.
class Watch {
 public:
  static Watch& Get() {
    static Watch* watch = new Watch;  // never destroyed: its thread outlives main's objects
    return *watch;
  }

  void Arm(int seconds) {
    const std::lock_guard<std::mutex> hold(m_mutex);
    m_seconds = seconds;
    m_deadline = Clock::now() + std::chrono::seconds(seconds);
    m_armed = true;
    m_expired = false;
    m_changed.notify_all();
  }

  void Disarm() {
    const std::lock_guard<std::mutex> hold(m_mutex);
    m_armed = false;
    m_changed.notify_all();
  }

  void Heard() {
    const std::lock_guard<std::mutex> hold(m_mutex);
    if (m_armed) m_deadline = Clock::now() + std::chrono::seconds(m_seconds);
  }

  bool Expired() {
    const std::lock_guard<std::mutex> hold(m_mutex);
    return m_expired;
  }

 private:
  Watch() {
    Device().q417_set_progress(&Watch::OnProgress, nullptr);
    std::thread([this] { Loop(); }).detach();
  }

  static void OnProgress(void*, int64_t done, int64_t total) {
    Get().Heard();
    if (TransferListener listener = g_listener.load()) listener(g_listenerContext.load(), done, total);
  }

  void Loop() {
    std::unique_lock<std::mutex> hold(m_mutex);
    for (;;) {
      m_changed.wait(hold, [this] { return m_armed && !m_expired; });
      if (m_changed.wait_until(hold, m_deadline, [this] { return !m_armed; })) continue;
      if (Clock::now() < m_deadline) continue;  // a block came meanwhile
      m_expired = true;
      while (m_armed) {
        hold.unlock();
        const bool told = Device().q417_cancel() == 0;
        hold.lock();
        if (told) break;
        m_changed.wait_for(hold, kCancelRetry);
      }
    }
  }

  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_armed = false;
  bool m_expired = false;
  int m_seconds = 0;
  Clock::time_point m_deadline{};
};

}  // namespace

int DeadlineSeconds(CallKind kind, std::optional<int> timeoutSeconds, std::optional<int> deadlineSeconds) {
  int seconds = 0;
  for (const DeadlineRow& row : kDeadlines)
    if (row.kind == kind) seconds = row.seconds;
  // The config's deadline is the quick calls'; format and chkdsk wait at least their own.
  if (deadlineSeconds && kind == CallKind::kQuick) seconds = *deadlineSeconds;
  if (deadlineSeconds && kind == CallKind::kLong) seconds = std::max(seconds, *deadlineSeconds);
  // --timeout limits the whole call: the wait on silence is never longer, and 0 is no limit.
  if (timeoutSeconds) seconds = *timeoutSeconds == 0 ? 0 : std::min(seconds, *timeoutSeconds);
  return seconds;
}

std::string SilenceText(int seconds) {
  return "the device acknowledged and then sent nothing for " + std::to_string(seconds) + " s";
}

ResponseDeadline::ResponseDeadline(int seconds) {
  if (seconds > 0) Watch::Get().Arm(seconds);
}

ResponseDeadline::~ResponseDeadline() { Watch::Get().Disarm(); }

bool ResponseDeadline::Expired() const { return Watch::Get().Expired(); }

void SetTransferListener(TransferListener listener, void* context) {
  g_listener = nullptr;
  g_listenerContext = context;
  g_listener = listener;
  Watch::Get();  // the library's callback is the watch's from now on
}

}  // namespace vantrel
