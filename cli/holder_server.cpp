/*
 * Shares one device link among several programs: clients on a local socket and the holding process
 * itself through OwnCalls. Serve accepts clients and starts a detached thread for each, which
 * shakes hands and then turns call frames into entries of m_queue. One executor thread runs that
 * queue, so library exports run one after another. Progress goes from the library through
 * OnProgress either to the client whose call runs or to Own. m_lock guards the idle timer and the
 * set of open connections. The end runs in a fixed order: unlink the socket, cut the clients, stop
 * the queue, join the executor, wait for the connection threads.
 */
#include "cli/holder_server.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <thread>

#include "cli/device_calls.h"
#include "cli/holder_client.h"
#include "cli/holder_socket.h"
#include "cli/name_escaping.h"
#include "q417tov32.h"

namespace vantrel {
namespace {

using holder::Call;
using holder::Export;
using holder::Reply;

// How often the holder looks at its idle time and its device.
constexpr int kLookMs = 200;
// How soon a cancel that found no call in the library yet is tried again.
constexpr int kCancelRetryMs = 10;
constexpr int32_t kCauseRoom = 1024;

// Adds one to the eventfd's counter, which makes it readable for poll. Several wakes before a
// Drain merge into one. The result is ignored because a counter too full to take more is readable
// already.
void Wake(int fd) {
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = ::write(fd, &one, sizeof one);
}

// One read takes the whole count and sets it back to zero, so the next poll sleeps again. The
// eventfd is non-blocking, so a read with nothing pending returns at once.
void Drain(int fd) {
  uint64_t count = 0;
  [[maybe_unused]] const ssize_t n = ::read(fd, &count, sizeof count);
}

// What a mount's holder calls itself, before its folder.
constexpr char kMountProgram[] = "vantrel mount ";

// Linux keeps this name to 15 characters, so a longer program name comes back cut. An unreadable
// file leaves the name empty and gives the fallback.
std::string OwnProgramName() {
  std::ifstream in("/proc/self/comm");
  std::string name;
  std::getline(in, name);
  return name.empty() ? "vantrel" : name;
}

// returned keeps its default of -1, so a client sees a failed call. It is an ordinary reply: the
// connection stays open after it.
Reply Malformed() {
  Reply reply;
  reply.result = Q417_ERR_PC;
  reply.cause = "the link holder got a call it cannot read";
  return reply;
}

// RunCall indexes both lists without a bounds check, so a case that reads arguments has to pass
// this first. The counts must match exactly: kFormat needs 5 numbers and 0 texts, and a call with
// 6 numbers is turned away.
bool Shaped(const Call& call, size_t numbers, size_t texts) {
  return call.numbers.size() == numbers && call.texts.size() == texts;
}

}  // namespace

// One client call, shared by the connection thread that waits in ServeCalls and the executor that
// fills in the reply. The connection thread reads reply after the queue reports the call done.
struct HolderServer::Remote {
  Call call;
  Reply reply;
  int wakeFd = -1;  // eventfd: progress came, or the call is over
  // -1 means there is nothing new to send. ServeCalls swaps it back to -1 when it takes a value,
  // so reports of 100 and 200 bytes between two wakes become one frame with 200.
  std::atomic<int64_t> done{-1};
  std::atomic<int64_t> total{0};
  ~Remote() {
    if (wakeFd >= 0) ::close(wakeFd);
  }
};

// The exports for the holder's own process. They join the same queue as the clients' calls and
// block the caller until the call has run or has left the queue, so to the caller they look like
// direct library calls.
class HolderServer::Own final : public DeviceCalls {
 public:
  explicit Own(HolderServer& server) : m_server(server) {}

  // The lambda runs on the executor thread and writes through the caller's pointers. They are
  // copied as pointers, which works because Queue holds the caller until the call is over. Port
  // and baud go through as given here, while RunCall puts in the holder's own.
  int32_t u_nego(q417_window owner, int32_t port, int32_t viewMode, int32_t baud, int32_t* result) override {
    return Queue([=] { return Library().u_nego(owner, port, viewMode, baud, result); }, result);
  }
  // Unlike a client's kEnd in ServeCalls, this does not meet the mount's refusal and does not set
  // m_linkEnded, so Serve goes on afterwards.
  int32_t u_end(q417_window owner, int32_t port, int32_t viewMode, int32_t baud, int32_t* result) override {
    return Queue([=] { return Library().u_end(owner, port, viewMode, baud, result); }, result);
  }
  int32_t u_reset(q417_window owner, int32_t port, int32_t viewMode, int32_t baud, int32_t* result) override {
    return Queue([=] { return Library().u_reset(owner, port, viewMode, baud, result); }, result);
  }
  int32_t u_ver(q417_window owner, int32_t port, int32_t viewMode, int32_t baud, char* version,
                int32_t* result) override {
    return Queue([=] { return Library().u_ver(owner, port, viewMode, baud, version, result); }, result);
  }
  int32_t u_del(q417_window owner, int32_t port, int32_t viewMode, int32_t baud, const char* path,
                int32_t* result) override {
    return Queue([=] { return Library().u_del(owner, port, viewMode, baud, path, result); }, result);
  }
  int32_t u_mkdir(q417_window owner, int32_t port, int32_t viewMode, int32_t baud, const char* path,
                  int32_t* result) override {
    return Queue([=] { return Library().u_mkdir(owner, port, viewMode, baud, path, result); }, result);
  }
  int32_t u_rmdir(q417_window owner, int32_t port, int32_t viewMode, int32_t baud, const char* path,
                  int32_t* result) override {
    return Queue([=] { return Library().u_rmdir(owner, port, viewMode, baud, path, result); }, result);
  }
  int32_t u_chdir(q417_window owner, int32_t port, int32_t viewMode, int32_t baud, const char* path,
                  int32_t* result) override {
    return Queue([=] { return Library().u_chdir(owner, port, viewMode, baud, path, result); }, result);
  }
  int32_t u_copy(q417_window owner, int32_t port, int32_t viewMode, int32_t baud, const char* srcName,
                 const char* dstName, int32_t* result) override {
    return Queue([=] { return Library().u_copy(owner, port, viewMode, baud, srcName, dstName, result); }, result);
  }
  int32_t u_ren(q417_window owner, int32_t port, int32_t viewMode, int32_t baud, const char* oldName,
                const char* newName, int32_t* result) override {
    return Queue([=] { return Library().u_ren(owner, port, viewMode, baud, oldName, newName, result); }, result);
  }
  int32_t u_dir(q417_window owner, int32_t port, int32_t viewMode, int32_t baud, const char* path, void* entries,
                int32_t entriesSize, int32_t* freeBytes, int32_t* result) override {
    return Queue(
        [=] { return Library().u_dir(owner, port, viewMode, baud, path, entries, entriesSize, freeBytes, result); },
        result);
  }
  int32_t u_chkdsk(q417_window owner, int32_t port, int32_t viewMode, int32_t baud, int32_t subCode,
                   int32_t* problemKind, char* problemName, int32_t* clusterCounts, int32_t* result) override {
    return Queue(
        [=] {
          return Library().u_chkdsk(owner, port, viewMode, baud, subCode, problemKind, problemName, clusterCounts,
                                    result);
        },
        result);
  }
  int32_t u_format(q417_window owner, int32_t port, int32_t viewMode, int32_t baud, int32_t block, int32_t sector,
                   int32_t cluster, int32_t header, int32_t level, int32_t* result) override {
    return Queue(
        [=] { return Library().u_format(owner, port, viewMode, baud, block, sector, cluster, header, level, result); },
        result);
  }
  int32_t u_stdform(q417_window owner, int32_t port, int32_t viewMode, int32_t baud, int32_t level,
                    int32_t* result) override {
    return Queue([=] { return Library().u_stdform(owner, port, viewMode, baud, level, result); }, result);
  }
  int32_t u_download(q417_window owner, int32_t port, int32_t viewMode, int32_t baud, const char* devicePath,
                     const char* localPath, int32_t* result) override {
    return Queue([=] { return Library().u_download(owner, port, viewMode, baud, devicePath, localPath, result); },
                 result);
  }
  int32_t u_upload(q417_window owner, int32_t port, int32_t viewMode, int32_t baud, const char* localPath,
                   const char* deviceName, int32_t* result) override {
    return Queue([=] { return Library().u_upload(owner, port, viewMode, baud, localPath, deviceName, result); },
                 result);
  }
  int32_t u_gtime(q417_window owner, int32_t port, int32_t viewMode, int32_t baud, uint8_t* dateTime,
                  int32_t* result) override {
    return Queue([=] { return Library().u_gtime(owner, port, viewMode, baud, dateTime, result); }, result);
  }
  int32_t u_stime(q417_window owner, int32_t port, int32_t viewMode, int32_t baud, const uint8_t* dateTime,
                  int32_t* result) override {
    return Queue([=] { return Library().u_stime(owner, port, viewMode, baud, dateTime, result); }, result);
  }
  int32_t u_gpower(q417_window owner, int32_t port, int32_t viewMode, int32_t baud, int32_t* power,
                   int32_t* result) override {
    return Queue([=] { return Library().u_gpower(owner, port, viewMode, baud, power, result); }, result);
  }
  int32_t u_gsysfile(q417_window owner, int32_t port, int32_t viewMode, int32_t baud, uint8_t* sysFile,
                     int32_t* result) override {
    return Queue([=] { return Library().u_gsysfile(owner, port, viewMode, baud, sysFile, result); }, result);
  }
  int32_t u_ssysfile(q417_window owner, int32_t port, int32_t viewMode, int32_t baud, const uint8_t* sysFile,
                     int32_t* result) override {
    return Queue([=] { return Library().u_ssysfile(owner, port, viewMode, baud, sysFile, result); }, result);
  }

  // Meant for a thread other than the one blocked in Queue. The shared_ptr is copied under the
  // lock, so the call object lives on even if Queue resets m_current meanwhile. Gives -1 when
  // there is no call or the queue wants the cancel tried again, else 0.
  int32_t q417_cancel() override {
    std::shared_ptr<QueuedCall> current;
    {
      const std::lock_guard<std::mutex> hold(m_lock);
      current = m_current;
    }
    if (!current) return -1;
    return m_server.m_queue.Cancel(current) ? -1 : 0;
  }
  // The context is stored first because Progress loads the function first: once it sees the
  // function, the context that belongs to it is in place.
  void q417_set_progress(q417_progress_fn progress, void* context) override {
    m_progressContext = context;
    m_progress = progress;
  }
  // Answers from the copy kept for our own last call; the library itself may have run a client's
  // call since. Text is cut to fit with its terminator: a size of 8 takes at most 7 characters.
  // With no text or no room, the errno alone is returned.
  int32_t q417_last_pc_cause(char* text, int32_t size) override {
    if (text && size > 0) {
      const size_t n = std::min(m_cause.size(), static_cast<size_t>(size - 1));
      std::memcpy(text, m_cause.data(), n);
      text[n] = '\0';
    }
    return m_causeErrno;
  }
  // The progress of our own call, when it is the one running.
  void Progress(int64_t done, int64_t total) {
    if (!m_running) return;
    // The pointer is loaded once, so the test and the call use the same function even if another
    // thread clears it in between.
    if (const q417_progress_fn fn = m_progress.load()) fn(m_progressContext.load(), done, total);
  }

 private:
  // Pushes the call and sleeps until onChange reports it over. Both lambdas refer to locals of
  // this function by reference, so it must not return while the queue can still run them.
  int32_t Queue(std::function<int32_t()> call, int32_t* result) {
    auto queued = std::make_shared<QueuedCall>();
    int32_t returned = -1;
    std::mutex overLock;
    std::condition_variable overWake;
    bool over = false;
    // m_lock is taken briefly before and after the call, not across it: Serve and StateNow need it
    // too and would stall for the length of a transfer.
    queued->run = [&] {
      {
        const std::lock_guard<std::mutex> hold(m_server.m_lock);
        m_server.m_idle.CallStarted();
      }
      m_running = true;
      returned = call();
      m_running = false;
      char cause[kCauseRoom] = {};
      // Fetched here on the executor, before the next queued call can replace the library's cause
      // with its own.
      m_causeErrno = Library().q417_last_pc_cause(cause, kCauseRoom);
      m_cause = cause;
      const std::lock_guard<std::mutex> hold(m_server.m_lock);
      m_server.m_idle.CallEnded(IdleTimer::Clock::now());
    };
    queued->onChange = [&] {
      const std::lock_guard<std::mutex> hold(overLock);
      over = true;
      overWake.notify_all();
    };
    {
      // Set before the push, so that a cancel finds the call from the moment it can wait or run.
      const std::lock_guard<std::mutex> hold(m_lock);
      m_current = queued;
    }
    const bool pushed = m_server.m_queue.Push(queued);
    // A queue that refused the call will not report on it, so waiting here would not end.
    if (pushed) {
      std::unique_lock<std::mutex> hold(overLock);
      overWake.wait(hold, [&] { return over; });
    }
    {
      const std::lock_guard<std::mutex> hold(m_lock);
      m_current.reset();
    }
    // run did not execute in either case, so result, cause and errno are still those of before and
    // are filled in here.
    if (!pushed || m_server.m_queue.Skipped(queued)) {
      // A client ended the link (vantrel disconnect), or Ctrl-C came while it waited.
      *result = pushed ? Q417_CANCELLED : Q417_ERR_COMM;
      m_cause = pushed ? "" : "another program ended the link (vantrel disconnect)";
      m_causeErrno = 0;
      return -1;
    }
    return returned;
  }

  HolderServer& m_server;
  std::mutex m_lock;
  // The call Queue is waiting for, guarded by m_lock. There is a single slot, so the exports are
  // to be called by one thread at a time.
  std::shared_ptr<QueuedCall> m_current;
  // True while the executor is inside a call of this object. Without it, progress arriving outside
  // our own call would reach our callback.
  std::atomic<bool> m_running{false};
  std::atomic<q417_progress_fn> m_progress{nullptr};
  std::atomic<void*> m_progressContext{nullptr};
  // Set on the executor while the caller waits in Queue, or by Queue itself when the call did not
  // run; read it after the export has returned.
  std::string m_cause;
  int32_t m_causeErrno = 0;
};

// The queue is given the library's cancel as its way to stop a running call. Idle time counts from
// construction, so a holder that gets no call still expires. The destructor closes m_stopFd but
// leaves folderFd and listenFd open.
HolderServer::HolderServer(int32_t port, int32_t baud, std::string portPath, std::chrono::milliseconds persist,
                           int folderFd, std::string socketName, int listenFd)
    : m_port(port),
      m_baud(baud),
      m_portPath(std::move(portPath)),
      m_folderFd(folderFd),
      m_socketName(std::move(socketName)),
      m_listenFd(listenFd),
      m_stopFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      m_queue([] { return Library().q417_cancel(); }),
      m_idle(persist, IdleTimer::Clock::now()),
      m_program(OwnProgramName()),
      m_own(std::make_unique<Own>(*this)) {}

HolderServer::~HolderServer() {
  if (m_stopFd >= 0) ::close(m_stopFd);
}

// Just a write to an eventfd, so it returns at once and can be called from another thread. Serve
// then wakes from poll and does the actual shutdown.
void HolderServer::Stop() { Wake(m_stopFd); }

// Call it before Serve: the connection threads read both strings without a lock. A non-empty
// mountpoint makes ServeCalls refuse kEnd and keeps Serve running when the device's path
// disappears.
void HolderServer::ServeForMount(const std::string& mountpoint) {
  m_mountpoint = mountpoint;
  m_program = kMountProgram + mountpoint;
}

// The reverse of ServeForMount: rfind from position 0 tests whether the name starts with the
// prefix. "vantrel mount /mnt/a" gives "/mnt/a", and a holder that serves no mount gives an empty
// string.
std::string MountOf(const holder::State& state) {
  const std::string prefix = kMountProgram;
  return state.program.rfind(prefix, 0) == 0 ? state.program.substr(prefix.size()) : std::string();
}

std::string MountEnds(const std::string& mountpoint) {
  return "the mount on " + EscapedText(mountpoint) + " holds the link; `vantrel unmount " + EscapedText(mountpoint) +
         "` ends it";
}

// The exports behind it block until the executor that Serve starts gets to them, so calling one on
// the thread that is to run Serve would hang.
DeviceCalls& HolderServer::OwnCalls() { return *m_own; }

// The library has one progress callback for the whole process, so this sorts reports by whose call
// runs: m_progressTarget is set during a client's call and null otherwise.
void HolderServer::OnProgress(void* context, int64_t done, int64_t total) {
  auto* server = static_cast<HolderServer*>(context);
  if (Remote* remote = server->m_progressTarget.load()) {
    // total goes before done, because a done of 0 or more is what tells ServeCalls there is a
    // report; the other order could pair the new done with the old total.
    remote->total = total;
    remote->done = done;
    Wake(remote->wakeFd);
    return;
  }
  server->m_own->Progress(done, total);
}

// Blocks until the holder ends and returns the reason. The progress callback is set before the
// executor starts, so the first call already reports.
HolderServer::End HolderServer::Serve() {
  Library().q417_set_progress(&HolderServer::OnProgress, this);
  std::thread executor([this] { m_queue.Execute(); });
  End end = End::kStopped;
  for (;;) {
    pollfd fds[2] = {{m_listenFd, POLLIN, 0}, {m_stopFd, POLLIN, 0}};
    // The timeout lets the idle and device checks run even when no client connects.
    const int ready = ::poll(fds, 2, kLookMs);
    // Tested before the stop event: ServeCalls sets m_linkEnded and then calls Stop, so both are
    // seen together and the end would otherwise read as kStopped.
    if (m_linkEnded) {
      end = End::kLinkEnded;
      break;
    }
    if (ready > 0 && (fds[1].revents & POLLIN)) break;
    {
      const std::lock_guard<std::mutex> hold(m_lock);
      // The queue size matters because a call that has been pushed but not yet started has not
      // reached CallStarted, and the timer alone would still count the holder as idle.
      if (m_idle.Expired(IdleTimer::Clock::now()) && m_queue.Size() == 0) {
        end = End::kIdle;
        break;
      }
    }
    struct stat st {};
    // Only a port named by an absolute path can be looked up this way. A mount stays up without
    // its device.
    if (m_mountpoint.empty() && m_portPath[0] == '/' && ::stat(m_portPath.c_str(), &st) != 0) {
      end = End::kDeviceGone;
      break;
    }
    if (ready > 0 && (fds[0].revents & POLLIN)) {
      const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      {
        const std::lock_guard<std::mutex> hold(m_lock);
        // Registered before its thread starts. Otherwise an end right now could miss the
        // connection, neither cutting it off nor waiting for it.
        m_connections.insert(fd);
      }
      // Detached, so nobody joins it; the wait for m_connections to become empty takes the place
      // of a join.
      std::thread([this, fd] { Connection(fd); }).detach();
    }
  }
  // Nobody new finds us. Every client is cut off, which cancels its call (SIGTERM must not
  // wait for a long transfer); the calls that wait are told the holder ended.
  ::unlinkat(m_folderFd, m_socketName.c_str(), 0);
  {
    const std::lock_guard<std::mutex> hold(m_lock);
    // shutdown rather than close: the descriptor still belongs to its thread, which reads the end
    // of the stream, cancels its call and closes it.
    for (int fd : m_connections) ::shutdown(fd, SHUT_RDWR);
  }
  m_queue.Stop();
  executor.join();
  {
    std::unique_lock<std::mutex> hold(m_lock);
    // The connection threads use this object, so Serve must not return, and let it be destroyed,
    // before the last of them has left the set.
    m_connectionsGone.wait(hold, [&] { return m_connections.empty(); });
  }
  // Removed last because its context is this object, which may not outlive Serve for long.
  Library().q417_set_progress(nullptr, nullptr);
  return end;
}

// The whole life of one client on its own thread: check the peer's user, then the hello, then the
// version, and after the welcome serve its calls. A refusal is a single frame, and every path ends
// in the clean-up below.
void HolderServer::Connection(int fd) {
  holder::FrameSplitter splitter;
  std::string body;
  holder::Hello hello;
  if (!holder::PeerIsUser(fd)) {
    holder::SendAll(fd, holder::EncodeRefused("the link holder serves only its own user's programs"));
  } else if (!holder::ReadFrame(fd, splitter, &body) || !holder::Decode(body, &hello) ||
             hello.magic != holder::kHelloMagic) {
    holder::SendAll(fd, holder::EncodeRefused("not a vantrel link holder client"));
  } else if (hello.version != holder::kProtocolVersion) {
    // Not `vantrel disconnect`: a vantrel of the client's version would be refused as well.
    holder::SendAll(fd, holder::EncodeRefused("it speaks protocol " + std::to_string(holder::kProtocolVersion) +
                                              ", this client " + std::to_string(hello.version) +
                                              ": use the vantrel that started it, or end it with `kill " +
                                              std::to_string(::getpid()) + "`"));
  } else {
    holder::Welcome welcome;
    welcome.pid = ::getpid();
    welcome.program = m_program;
    welcome.portPath = m_portPath;
    if (holder::SendAll(fd, holder::Encode(welcome))) ServeCalls(fd, splitter);
  }
  // Closing and erasing happen under one lock. Between the two, accept could hand out the same
  // number again, and erasing it would then drop the new connection from the set. Holding the lock
  // over the notify also keeps Serve from returning too early.
  const std::lock_guard<std::mutex> hold(m_lock);
  ::close(fd);
  m_connections.erase(fd);
  m_connectionsGone.notify_all();
}

// Handles one call at a time for a client. The same splitter as in the handshake is used, since it
// may already hold bytes that came right behind the hello.
void HolderServer::ServeCalls(int fd, holder::FrameSplitter& splitter) {
  std::string body;
  while (holder::ReadFrame(fd, splitter, &body)) {
    const auto kind = holder::KindOf(body);
    if (kind == holder::Kind::kStatus) {
      if (!holder::SendAll(fd, holder::Encode(StateNow()))) return;
      continue;
    }
    // A cancel that came after its call's reply finds nothing.
    if (kind != holder::Kind::kCall) continue;
    auto remote = std::make_shared<Remote>();
    if (!holder::Decode(body, &remote->call)) {
      // Answered rather than dropped, so a client waiting for its reply gets one.
      if (!holder::SendAll(fd, holder::Encode(Malformed()))) return;
      continue;
    }
    // Refused before it reaches the queue, so the answer does not wait behind a long call and the
    // link stays up for the mount.
    if (remote->call.what == Export::kEnd && !m_mountpoint.empty()) {
      Reply refused;
      refused.result = Q417_BUSY;
      refused.cause = MountEnds(m_mountpoint);
      if (!holder::SendAll(fd, holder::Encode(refused))) return;
      continue;
    }
    remote->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    auto queued = std::make_shared<QueuedCall>();
    // The lambdas borrow remote instead of owning it, so this function has to stay until the queue
    // is done with the call.
    Remote* target = remote.get();
    queued->run = [this, target] {
      {
        const std::lock_guard<std::mutex> hold(m_lock);
        m_idle.CallStarted();
      }
      // Set for the length of RunCall alone. Left in place, it would draw the progress of the next
      // call to this client.
      m_progressTarget = target;
      target->reply = RunCall(target->call);
      m_progressTarget = nullptr;
      const std::lock_guard<std::mutex> hold(m_lock);
      m_idle.CallEnded(IdleTimer::Clock::now());
    };
    // Wakes the poll below, so the loop looks at IsDone again.
    queued->onChange = [target] { Wake(target->wakeFd); };
    bool peerGone = false;
    bool cancelPending = false;
    bool askedCancel = false;
    const bool pushed = m_queue.Push(queued);
    if (pushed) {
      // Waits for two things at once: news from the executor on wakeFd and bytes from the client.
      // poll skips a negative descriptor, which is how a client that has gone is left out.
      while (!m_queue.IsDone(queued)) {
        // A peer that went away keeps reporting its hang-up: it is left out from then on.
        pollfd fds[2] = {{remote->wakeFd, POLLIN, 0}, {peerGone ? -1 : fd, POLLIN, 0}};
        ::poll(fds, 2, cancelPending ? kCancelRetryMs : -1);
        if (fds[0].revents & POLLIN) {
          Drain(remote->wakeFd);
          if (const int64_t done = remote->done.exchange(-1); done >= 0 && !peerGone)
            holder::SendAll(fd, holder::Encode(holder::Progress{done, remote->total.load()}));
        }
        if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
          char buffer[4096];
          // A plain read instead of ReadFrame, which would wait for a whole frame and hold up
          // progress and the end of the call. Part of a frame stays in the splitter for the next
          // round.
          const ssize_t n = ::read(fd, buffer, sizeof buffer);
          // A client that went away has its call cancelled: nobody waits for it.
          if (n <= 0) {
            peerGone = true;
            cancelPending = true;
          } else {
            splitter.Feed(std::string_view(buffer, static_cast<size_t>(n)));
            bool broken = false;
            // While a call runs, cancel is the one kind acted on. A status or a second call sent
            // now is dropped without a reply, so a client has to wait for its outcome first.
            while (splitter.Next(&body, &broken))
              if (holder::KindOf(body) == holder::Kind::kCancel) cancelPending = askedCancel = true;
            // After an oversized length the frame borders are lost, so the client is treated as
            // gone and its call is cancelled.
            if (broken) peerGone = cancelPending = true;
          }
        }
        // Cancel returns true while it still has to be tried again; the next poll then waits 10 ms
        // instead of without limit.
        if (cancelPending) cancelPending = m_queue.Cancel(queued);
      }
    }
    Reply reply = remote->reply;
    if (!pushed || m_queue.Skipped(queued)) {
      // Left the queue before it ran: cancelled by its client, or the holder is ending.
      reply = Reply{};
      // askedCancel separates a client's own cancel from the holder's end: the first gets
      // Q417_CANCELLED with no cause, the second Q417_ERR_COMM and a text naming this process.
      reply.result = askedCancel ? Q417_CANCELLED : Q417_ERR_COMM;
      if (!askedCancel) reply.cause = HolderEndedText(::getpid());
    }
    if (peerGone) return;
    if (!holder::SendAll(fd, holder::Encode(reply))) return;
    // Comes after the reply is sent, because Stop makes Serve cut all connections and the client
    // could lose its answer. m_linkEnded is set before Stop so that Serve finds the reason when it
    // wakes.
    if (remote->call.what == Export::kEnd) {
      m_linkEnded = true;
      Stop();
    }
  }
}

// Runs on the connection's thread without going through the queue, so it answers even while
// another client's call is running.
holder::State HolderServer::StateNow() {
  holder::State state;
  state.pid = ::getpid();
  state.program = m_program;
  state.portPath = m_portPath;
  state.queued = static_cast<int32_t>(m_queue.Size());
  const std::lock_guard<std::mutex> hold(m_lock);
  state.idleSeconds = static_cast<int32_t>(m_idle.Idle(IdleTimer::Clock::now()).count());
  return state;
}

// Runs on the executor thread. It uses the holder's port and baud whatever the client was started
// with; the view mode and the arguments come from the call. A call of the wrong shape returns
// before the library is touched.
Reply HolderServer::RunCall(const Call& call) {
  DeviceCalls& lib = Library();
  Reply reply;
  const int32_t p = m_port;
  const int32_t v = call.viewMode;
  const int32_t b = m_baud;
  int32_t* r = &reply.result;
  const auto text = [&](size_t i) { return call.texts[i].c_str(); };
  switch (call.what) {
    case Export::kNego:
      reply.returned = lib.u_nego(nullptr, p, v, b, r);
      break;
    case Export::kEnd:
      reply.returned = lib.u_end(nullptr, p, v, b, r);
      break;
    case Export::kReset:
      reply.returned = lib.u_reset(nullptr, p, v, b, r);
      break;
    case Export::kVer: {
      char version[8] = {};
      reply.returned = lib.u_ver(nullptr, p, v, b, version, r);
      // All 8 bytes are sent, zeros included, so the output has a fixed size; the same goes for
      // the other fixed buffers below.
      reply.output.assign(version, sizeof version);
      break;
    }
    case Export::kDel:
    case Export::kMkdir:
    case Export::kRmdir:
    case Export::kChdir: {
      if (!Shaped(call, 0, 1)) return Malformed();
      // These four exports share one signature, so a member pointer picks the function and the
      // call is written once.
      auto fn = call.what == Export::kDel     ? &DeviceCalls::u_del
                : call.what == Export::kMkdir ? &DeviceCalls::u_mkdir
                : call.what == Export::kRmdir ? &DeviceCalls::u_rmdir
                                              : &DeviceCalls::u_chdir;
      reply.returned = (lib.*fn)(nullptr, p, v, b, text(0), r);
      break;
    }
    case Export::kCopy:
    case Export::kRen: {
      if (!Shaped(call, 0, 2)) return Malformed();
      auto fn = call.what == Export::kCopy ? &DeviceCalls::u_copy : &DeviceCalls::u_ren;
      reply.returned = (lib.*fn)(nullptr, p, v, b, text(0), text(1), r);
      break;
    }
    case Export::kDir: {
      if (!Shaped(call, 0, 1)) return Malformed();
      // 0xFF, as every client fills its own room: a slot the device did not fill stays
      // recognisable (the library writes no entry that reads so).
      std::string room(static_cast<size_t>(call.outputSize), '\xFF');
      int32_t freeBytes = 0;
      reply.returned =
          lib.u_dir(nullptr, p, v, b, text(0), room.empty() ? nullptr : room.data(), call.outputSize, &freeBytes, r);
      // The place in numbers is the wire format: free bytes alone here, and kind followed by the
      // two counts for kChkdsk.
      reply.numbers = {freeBytes};
      reply.output = std::move(room);
      break;
    }
    case Export::kChkdsk: {
      if (!Shaped(call, 1, 0)) return Malformed();
      int32_t kind = 0;
      int32_t counts[2] = {};
      char name[Q417_PROBLEM_NAME_SIZE] = {};
      reply.returned = lib.u_chkdsk(nullptr, p, v, b, call.numbers[0], &kind, name, counts, r);
      reply.numbers = {kind, counts[0], counts[1]};
      reply.output.assign(name, sizeof name);
      break;
    }
    case Export::kFormat: {
      if (!Shaped(call, 5, 0)) return Malformed();
      const auto& n = call.numbers;
      // In wire order: block, sector, cluster, header, level.
      reply.returned = lib.u_format(nullptr, p, v, b, n[0], n[1], n[2], n[3], n[4], r);
      break;
    }
    case Export::kStdform:
      if (!Shaped(call, 1, 0)) return Malformed();
      reply.returned = lib.u_stdform(nullptr, p, v, b, call.numbers[0], r);
      break;
    case Export::kDownload: {
      if (!Shaped(call, 0, 2)) return Malformed();
      // The file is made as the client would make it: its umask, not ours.
      const mode_t own = ::umask(static_cast<mode_t>(call.umask & 0777));
      reply.returned = lib.u_download(nullptr, p, v, b, text(0), text(1), r);
      ::umask(own);
      break;
    }
    case Export::kUpload:
      if (!Shaped(call, 0, 2)) return Malformed();
      reply.returned = lib.u_upload(nullptr, p, v, b, text(0), text(1), r);
      break;
    case Export::kGtime: {
      uint8_t clock[6] = {};
      reply.returned = lib.u_gtime(nullptr, p, v, b, clock, r);
      reply.output.assign(reinterpret_cast<const char*>(clock), sizeof clock);
      break;
    }
    case Export::kStime:
      // The library gets a bare pointer without a length, so the text must have exactly the 6
      // bytes it stands for. kSsysfile checks its size for the same reason.
      if (!Shaped(call, 0, 1) || call.texts[0].size() != 6) return Malformed();
      reply.returned = lib.u_stime(nullptr, p, v, b, reinterpret_cast<const uint8_t*>(text(0)), r);
      break;
    case Export::kGpower: {
      int32_t power = 0;
      reply.returned = lib.u_gpower(nullptr, p, v, b, &power, r);
      reply.numbers = {power};
      break;
    }
    case Export::kGsysfile: {
      uint8_t bytes[Q417_SYSFILE_SIZE] = {};
      reply.returned = lib.u_gsysfile(nullptr, p, v, b, bytes, r);
      reply.output.assign(reinterpret_cast<const char*>(bytes), sizeof bytes);
      break;
    }
    case Export::kSsysfile:
      if (!Shaped(call, 0, 1) || call.texts[0].size() != Q417_SYSFILE_SIZE) return Malformed();
      reply.returned = lib.u_ssysfile(nullptr, p, v, b, reinterpret_cast<const uint8_t*>(text(0)), r);
      break;
  }
  char cause[kCauseRoom] = {};
  // Read before the executor moves on, while the library's cause still belongs to this call.
  reply.causeErrno = lib.q417_last_pc_cause(cause, kCauseRoom);
  reply.cause = cause;
  return reply;
}

// Asks each socket in the folder for its state, as an ordinary client would. Holders that do not
// answer properly are left out, and a folder that cannot be opened gives an empty list.
std::vector<holder::State> RunningHolders() {
  std::vector<holder::State> found;
  std::string why;
  const int folder = holder::OpenSocketFolder(false, &why);
  if (folder < 0) return found;
  for (const std::string& name : holder::SocketNames(folder)) {
    const int fd = holder::ConnectAt(folder, name);
    if (fd < 0) continue;
    holder::FrameSplitter splitter;
    std::string body;
    holder::State state;
    // The chain follows the protocol's order: hello, welcome, status, state. A holder of another
    // version answers the hello with kRefused, which fails the kWelcome test and skips it.
    if (holder::SendAll(fd, holder::Encode(holder::Hello{})) && holder::ReadFrame(fd, splitter, &body) &&
        holder::KindOf(body) == holder::Kind::kWelcome && holder::SendAll(fd, holder::EncodeStatus()) &&
        holder::ReadFrame(fd, splitter, &body) && holder::Decode(body, &state))
      found.push_back(state);
    ::close(fd);
  }
  ::close(folder);
  return found;
}

}  // namespace vantrel
