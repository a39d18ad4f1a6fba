/*
 * Runs a HolderServer for a link in one of two places: a forked background process, or a thread of
 * the program that has the link open. StartLinkHolder forks and waits on a pipe until HoldLink, in
 * the child, writes one ready byte or ends without it; in the second case the child's exit status
 * becomes the result. SharedLink takes an open Session, sends the program's own device calls
 * through the server's queue, and takes that back when destroyed.
 */
#include "cli/holder_start.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "cli/device_calls.h"
#include "cli/holder_server.h"
#include "cli/holder_socket.h"
#include "cli/interrupt_watch.h"
#include "cli/session.h"
#include "common/pc_cause.h"

namespace vantrel {
namespace {

constexpr char kReady = 'R';

std::atomic<HolderServer*> g_server{nullptr};

void StopServer() {
  if (HolderServer* server = g_server.load()) server->Stop();
}

void LeaveTerminal() {
  const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null >= 0) {
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    ::close(null);
  }
  if (::chdir("/") != 0) return;
}

// The holder's own life, after the fork.
int HoldLink(const CommandLine& line, int readyFd) {
  ::setsid();
  // Only the forking thread lives on in the child, so a watcher started by the parent is not there
  // and the holder needs its own.
  StartInterruptWatch();
  SetInterruptAction(&StopServer);
  Session session(line);
  std::string why;
  if (!session.SelectPort(&why)) {
    PrintFailureLine(why);
    return kExitUsage;
  }
  const int folder = holder::OpenSocketFolder(true, &why);
  if (folder < 0) return session.FailLocal("--persist", why);
  if (const ExitStatus opened = session.Open(); opened != kExitOk) return opened;
  const std::string name = holder::SocketName(session.PortPath());
  const int listenFd = holder::Listen(folder, name, &why);
  if (listenFd < 0) return session.FailLocal("--persist", why);
  HolderServer server(session.Port(), session.Baud(), session.PortPath(),
                      std::chrono::seconds(line.persistSeconds.value_or(0)), folder, name, listenFd);
  g_server = &server;
  // Comes after the steps that print failures, which need the user's stderr, and before the ready
  // byte, so that whoever reads the command's output is not kept waiting for the holder to end.
  LeaveTerminal();
  const char byte = kReady;
  if (::write(readyFd, &byte, 1) != 1) server.Stop();
  ::close(readyFd);
  const HolderServer::End end = server.Serve();
  g_server = nullptr;
  ::close(listenFd);
  ::close(folder);
  // A link a client ended, or a device that is gone, has nothing left to end.
  if (end == HolderServer::End::kLinkEnded || end == HolderServer::End::kDeviceGone) _exit(kExitOk);
  return session.Close();
}

}  // namespace

bool HoldsItsOwnLink(const std::string& command) {
  return command == "shell" || command == "mount" || command == "connect" || command == "disconnect";
}

ExitStatus StartLinkHolder(const CommandLine& line) {
  int ready[2];
  if (::pipe2(ready, O_CLOEXEC) != 0) {
    PrintFailureLine(std::string("--persist: ") + q417::ErrnoText(errno));
    return kExitLocal;
  }
  // Output still buffered here would be copied into the child and written twice, since both
  // processes flush.
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child < 0) {
    PrintFailureLine(std::string("--persist: ") + q417::ErrnoText(errno));
    return kExitLocal;
  }
  if (child == 0) {
    ::close(ready[0]);
    const int status = HoldLink(line, ready[1]);
    std::fflush(nullptr);
    _exit(status);
  }
  ::close(ready[1]);
  char byte = 0;
  ssize_t n;
  // Returns 0 once no write end is open, which is why the parent closed its own first.
  do n = ::read(ready[0], &byte, 1);
  while (n < 0 && errno == EINTR);
  ::close(ready[0]);
  if (n == 1 && byte == kReady) return kExitOk;
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // A child that ended with 0 but never reported ready, or that a signal killed, counts as
  // kExitLocal; kExitOk would promise a serving holder.
  return WIFEXITED(status) && WEXITSTATUS(status) != 0 ? static_cast<ExitStatus>(WEXITSTATUS(status)) : kExitLocal;
}

SharedLink::SharedLink(Session& session, const std::string& mountpoint) {
  if (session.ViaHolder() || !session.IsOpen()) return;
  std::string why;
  m_folder = holder::OpenSocketFolder(true, &why);
  if (m_folder < 0) return;
  const std::string name = holder::SocketName(session.PortPath());
  m_listen = holder::Listen(m_folder, name, &why);
  if (m_listen < 0) return;
  m_server = std::make_unique<HolderServer>(session.Port(), session.Baud(), session.PortPath(),
                                            std::chrono::milliseconds(0), m_folder, name, m_listen);
  if (!mountpoint.empty()) m_server->ServeForMount(mountpoint);
  UseDevice(&m_server->OwnCalls());
  m_serving = std::thread([this] { m_server->Serve(); });
}

SharedLink::~SharedLink() {
  if (m_server) {
    // The persist time of zero never runs out, so without Stop the join would wait on. The device
    // calls are switched back before the server that owns them goes, and its descriptors are
    // closed last.
    m_server->Stop();
    m_serving.join();
    UseDevice(nullptr);
    m_server.reset();
  }
  if (m_listen >= 0) ::close(m_listen);
  if (m_folder >= 0) ::close(m_folder);
}

}  // namespace vantrel
