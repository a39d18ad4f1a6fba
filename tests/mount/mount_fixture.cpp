#define FUSE_USE_VERSION 31
#include "mount_fixture.h"
#include "temp_folder.h"

#include <fuse_lowlevel.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace vantrel::testing {
namespace {

// The failure text in Mount repeats this number.
constexpr auto kMountWait = std::chrono::seconds(15);
constexpr auto kPoll = std::chrono::milliseconds(20);
constexpr int kProbeLimitSeconds = 10;

// Runs argv with stdout and stderr into one pipe; ends it after limitSeconds.
ShellRun RunCollected(std::vector<std::string> words, const std::string& folder, int limitSeconds) {
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  int out[2];
  ShellRun run;
  // Close-on-exec keeps the pipe's own descriptors out of the child; dup2 clears the flag on the
  // copies at 1 and 2.
  if (::pipe2(out, O_CLOEXEC) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, out[1], 2);
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  pid_t pid = -1;
  const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  // The parent's write end is closed right after this, or the read loop would never see the end of
  // the output.
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (spawned != 0) {
    ::close(out[0]);
    run.output = "cannot start " + words[0];
    return run;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
  for (;;) {
    pollfd p{out[0], POLLIN, 0};
    // Waits at most 200 ms at a time, so the deadline is also checked while the program is silent.
    if (::poll(&p, 1, 200) > 0) {
      char buffer[4096];
      const ssize_t n = ::read(out[0], buffer, sizeof buffer);
      if (n <= 0) break;
      run.output.append(buffer, static_cast<size_t>(n));
    }
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      run.output += "\n<killed after " + std::to_string(limitSeconds) + " s>";
      break;
    }
  }
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Follows the shell's convention: a program killed by SIGKILL (9) gives 137.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

// Mounts an empty file system in a child process and takes it away again.
std::string ProbeMount() {
  std::string folder = q417::testing::TempPattern("vantrel-fuse-probe");
  if (!::mkdtemp(folder.data())) return "no temporary folder";
  int err[2];
  if (::pipe(err) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(err[1], 2);
    ::alarm(kProbeLimitSeconds);
    char name[] = "probe";
    char* argv[] = {name, nullptr};
    fuse_args args = FUSE_ARGS_INIT(1, argv);
    const fuse_lowlevel_ops ops{};
    fuse_session* session = fuse_session_new(&args, &ops, sizeof ops, nullptr);
    if (!session || fuse_session_mount(session, folder.c_str()) != 0) _exit(1);
    fuse_session_unmount(session);
    _exit(0);
  }
  ::close(err[1]);
  std::string text;
  char buffer[512];
  ssize_t n;
  while ((n = ::read(err[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  ::close(err[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  ::rmdir(folder.c_str());
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text.empty() ? "mounting failed" : text;
}

// What a finished program left in its pipe.
void Drain(int& fd, std::string& text) {
  if (fd < 0) return;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  ::close(fd);
  // Marks the descriptor as closed, so a second Drain does nothing.
  fd = -1;
}

}  // namespace

bool FuseUsable(std::string* why) {
  static const std::string problem = ProbeMount();
  *why = "this user cannot mount a FUSE file system here (uid " + std::to_string(::getuid()) + "): " + problem;
  return problem.empty();
}

void MountFixture::SetUp() {
  std::string why;
  if (!FuseUsable(&why)) GTEST_SKIP() << why;
  CliFixture::SetUp();
  mountpoint = Path("mnt");
  ASSERT_EQ(::mkdir(mountpoint.c_str(), 0700), 0);
  SetEnvironment("XDG_CACHE_HOME=" + Path("cache"));
  // The mount reaches the device through a name of its own, as through /dev/ttyUSB0, so that
  // Unplug can take the name away with the line.
  ASSERT_EQ(::symlink(device->SlavePath().c_str(), Path("port").c_str()), 0);
}

void MountFixture::Unplug() {
  device->Hangup();
  // The pty's number is free once the mount let the dead line go, and another test's emulator
  // may take it: the name must lead nowhere, as an unplugged adapter's does.
  ::unlink(Path("port").c_str());
}

void MountFixture::Mount(const std::vector<std::string>& options) {
  std::vector<std::string> args = {"--port", Path("port")};
  args.insert(args.end(), options.begin(), options.end());
  args.insert(args.end(), {"mount", "-f", mountpoint});
  mounter = Start(args);
  const auto deadline = std::chrono::steady_clock::now() + kMountWait;
  while (!Mounted()) {
    int status = 0;
    if (::waitpid(mounter.pid, &status, WNOHANG) == mounter.pid) {
      mounter.pid = -1;
      FAIL() << "vantrel mount ended before the mount was ready";
    }
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no mount after 15 s";
    std::this_thread::sleep_for(kPoll);
  }
}

bool MountFixture::Mounted() const {
  std::ifstream mounts("/proc/self/mounts");
  std::string device, point;
  std::string rest;
  // Takes the first two fields of each line and drops the rest. The kernel escapes blanks in
  // paths, so the mount point must not contain any.
  while (mounts >> device >> point && std::getline(mounts, rest))
    if (point == mountpoint) return true;
  return false;
}

CliRun MountFixture::Unmount() {
  // Lazy, so it detaches even while files are open. The result is ignored because there may be no
  // mount.
  RunCollected({"fusermount3", "-u", "-z", mountpoint}, {}, 10);
  if (mounter.pid < 0) return {};
  // The program ends by itself once the mount is gone; a hung one is told to stop.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int status = 0;
  while (::waitpid(mounter.pid, &status, WNOHANG) == 0) {
    // May be sent on several rounds; the pid cannot pass to another process until waitpid reaps
    // it.
    if (std::chrono::steady_clock::now() > deadline) ::kill(mounter.pid, SIGKILL);
    std::this_thread::sleep_for(kPoll);
  }
  CliRun run;
  Drain(mounter.outFd, run.out);
  Drain(mounter.errFd, run.err);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  mounter = CliProcess{};
  return run;
}

void MountFixture::TearDown() {
  if (!mountpoint.empty()) {
    Unmount();
    // Not fatal, so the check that guards the clean-up below still runs.
    if (Mounted()) ADD_FAILURE() << "still mounted: " << mountpoint;
  }
  // Never walk into a mount that is still there.
  if (!Mounted()) CliFixture::TearDown();
}

ShellRun MountFixture::Shell(const std::string& script, int limitSeconds) {
  return RunCollected({"sh", "-c", script}, folder, limitSeconds);
}

}  // namespace vantrel::testing
