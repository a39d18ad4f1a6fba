// vantrel mount and vantrel unmount: the device's disk as a folder, over one link for the
// mount's whole life.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>

#include "cli/commands.h"
#include "cli/holder_start.h"
#include "cli/interrupt_watch.h"
#include "common/pc_cause.h"
#include "mount/mount_cache_folder.h"
#include "mount/mount_device.h"
#include "mount/mount_fs.h"
#include "mount/mount_fuse.h"
#include "mount/mount_record.h"
#include "common/private_file.h"

extern char** environ;

namespace vantrel {
namespace {

constexpr char kLogName[] = "/mount.log";
constexpr char kUnmountProgram[] = "fusermount3";
constexpr char kReady = 'R';
// How long `vantrel unmount` waits for the serving process to end its link.
constexpr auto kLinkEndWait = std::chrono::seconds(10);

int64_t SteadyMicroseconds() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The log of a mount that went to the background: its stderr from then on.
void LeaveTerminal(const std::string& logPath) {
  const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null >= 0) {
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDOUT_FILENO);
  }
  q417::PcCause cause;
  const int log = q417::OpenPrivateAppendFile(logPath, &cause);
  ::dup2(log >= 0 ? log : null, STDERR_FILENO);
  if (log >= 0) ::close(log);
  if (null >= 0) ::close(null);
  ::setsid();
  if (::chdir("/") != 0) return;
}

// Waits for the background process to say the mount is ready; its exit status otherwise.
ExitStatus AwaitBackground(pid_t child, int readEnd) {
  char byte = 0;
  ssize_t n;
  do n = ::read(readEnd, &byte, 1);
  while (n < 0 && errno == EINTR);
  ::close(readEnd);
  if (n == 1 && byte == kReady) return kExitOk;
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) return static_cast<ExitStatus>(WEXITSTATUS(status));
  return kExitLocal;
}

std::string LocalTimeText() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  char text[32] = {};
  if (localtime_r(&now, &local)) std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S ", &local);
  return text;
}

}  // namespace

ExitStatus RunMount(Session& session, const CommandLine& line) {
  const std::string& given = line.operands[0];
  char resolved[PATH_MAX];
  struct stat st {};
  if (!::realpath(given.c_str(), resolved)) return session.FailLocal("mount " + given, q417::ErrnoText(errno));
  if (::stat(resolved, &st) != 0 || !S_ISDIR(st.st_mode)) return session.FailLocal("mount " + given, "not a folder");
  const std::string mountpoint = resolved;
  std::string why;
  auto cache = mount::CacheFolder::Make(mount::DefaultCacheBase(), &why);
  if (!cache) return session.FailLocal("mount " + given, why);

  int readyFd = -1;
  const bool background = !line.foreground;
  if (background) {
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) return session.FailLocal("mount " + given, q417::ErrnoText(errno));
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) return session.FailLocal("mount " + given, q417::ErrnoText(errno));
    if (child > 0) {
      ::close(ready[1]);
      return AwaitBackground(child, ready[0]);
    }
    ::close(ready[0]);
    readyFd = ready[1];
    // Threads do not outlive fork: the signals get a watcher of this process's own.
    StartInterruptWatch();
    cache->TakeOwnership();
  }
  SetInterruptAction(&mount::StopServing);
  // The link belongs to the process that serves the mount: negotiated after the fork.
  if (ExitStatus status = session.Open(); status != kExitOk) {
    cache->Finish();
    return status;
  }
  const auto report = [&given, background](const std::string& text) {
    PrintFailureLine((background ? LocalTimeText() : std::string()) + "mount " + given + ": " + text);
  };
  // The user's other programs use the link through the mount meanwhile.
  std::optional<SharedLink> shared(std::in_place, session, mountpoint);
  mount::SessionDevice device(session);
  mount::MountFs fs(device, *cache, SteadyMicroseconds, report, std::time(nullptr));
  const std::string logPath = mount::DefaultCacheBase() + kLogName;
  const auto ready = [&] {
    if (readyFd < 0) return;
    LeaveTerminal(logPath);
    const char byte = kReady;
    if (::write(readyFd, &byte, 1) != 1) report("could not tell the starting shell that the mount is ready");
    ::close(readyFd);
    readyFd = -1;
  };
  const std::string record = mount::HoldMountRecord(cache->Path(), mount::MountPointName(mountpoint));
  const bool served = mount::ServeMount(fs, mountpoint, "vantrel:" + session.PortPath(), ready, &why);
  fs.Finish();
  shared.reset();
  // The link ends before the record goes: `vantrel unmount` waits for both.
  const ExitStatus closed = session.Close();
  if (!record.empty()) ::unlink(record.c_str());
  cache->Finish();
  if (!served) return session.FailLocal("mount " + given, why);
  return closed;
}

ExitStatus RunUnmount(Session& session, const CommandLine& line) {
  const std::string& mountpoint = line.operands[0];
  std::string program = kUnmountProgram;
  std::string option = "-u";
  std::string target = mountpoint;
  char* argv[] = {program.data(), option.data(), target.data(), nullptr};
  // Its complaint is read, to tell a mount in use from other refusals, and passed on.
  int complaint[2];
  if (::pipe2(complaint, O_CLOEXEC) != 0) return session.FailLocal("unmount " + mountpoint, q417::ErrnoText(errno));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, complaint[1], STDERR_FILENO);
  pid_t pid = -1;
  const int error = ::posix_spawnp(&pid, kUnmountProgram, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(complaint[1]);
  std::string said;
  char buffer[512];
  for (ssize_t n; (n = ::read(complaint[0], buffer, sizeof buffer)) != 0;) {
    if (n > 0) said.append(buffer, static_cast<size_t>(n));
    else if (errno != EINTR) break;
  }
  ::close(complaint[0]);
  if (error != 0)
    return session.FailLocal("unmount " + mountpoint, std::string(kUnmountProgram) + ": " + q417::ErrnoText(error));
  std::fputs(said.c_str(), stderr);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    mount::AwaitMountEnd(mount::DefaultCacheBase(), mount::MountPointName(mountpoint), kLinkEndWait);
    return kExitOk;
  }
  if (said.find(q417::ErrnoText(EBUSY)) != std::string::npos || said.find("busy") != std::string::npos) {
    // The command as a shell takes it, whatever the folder's name holds.
    std::string quoted = mountpoint;
    if (quoted.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789/._-+,:@") !=
        std::string::npos) {
      quoted = "'";
      for (const char c : mountpoint) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
      quoted += "'";
    }
    PrintFailureLine("unmount " + mountpoint + ": the mount is in use: fuser -vm " + quoted +
                     " shows which programs use it; end them, or leave the folder, and try again");
    return kExitLocal;
  }
  return session.FailLocal("unmount " + mountpoint, std::string(kUnmountProgram) + " refused (its reason is above)");
}

}  // namespace vantrel
