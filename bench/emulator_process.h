// What the benchmarks share: vantrel-sim started as its own process on a new pseudo-terminal,
// wall and CPU time.
#pragma once

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

// Start runs the simulator with its standard output on a pipe and takes the first line printed
// there as the terminal's path, which callers then open as the port. The destructor ends the
// process, so an Emulator has to outlive the use of its tty.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// Counts this process's threads only; time spent in spawned children is not in it.
inline double CpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

struct Emulator {
  pid_t pid = -1;
  std::string tty;

  bool Start(const std::vector<std::string>& args) {
    int out[2];
    if (pipe(out) != 0) return false;
    std::vector<char*> argv = {const_cast<char*>(VANTREL_SIM)};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const int rc = posix_spawn(&pid, VANTREL_SIM, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With this end left open, a child that exits early would show up only as a poll timeout, not
    // as end-of-file.
    close(out[1]);
    if (rc != 0) return false;
    char c;
    // The 5000 ms limit below restarts with each byte, so it bounds a silence, not the whole line.
    pollfd p{out[0], POLLIN, 0};
    while (poll(&p, 1, 5000) > 0 && read(out[0], &c, 1) == 1 && c != '\n') tty += c;
    close(out[0]);
    return !tty.empty();
  }
  ~Emulator() {
    // The guard matters: kill with the initial -1 would signal every process this user may signal.
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }
};

}  // namespace
