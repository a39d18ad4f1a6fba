// Prints what a link holder saves and how the mount's link serves others while it is busy,
// against vantrel-sim as its own process: ten `vantrel ls` runs without a holder (each
// negotiates, default greeting interval) and through one (`--persist`); on a mount at
// 9600 bit/s, `ls` of a folder already listed while `cat` downloads a 20 000-byte file (the
// listing aged past its lifetime); and Ctrl-C to the end of the call it interrupts: a
// `vantrel get` through a holder, and a `cat` on the mount. The mount parts need a user who
// may mount (FUSE).
#include <signal.h>
#include <spawn.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "bench/backup_tree.h"

namespace {

constexpr int kRuns = 10;
constexpr size_t kBigBytes = 20000;
constexpr auto kInDownload = std::chrono::milliseconds(1500);
// Longer than the mount's listing lifetime.
constexpr auto kListingAged = std::chrono::milliseconds(2100);

pid_t StartShell(const std::string& script) {
  const char* argv[] = {"sh", "-c", script.c_str(), nullptr};
  pid_t pid = -1;
  return posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) == 0 ? pid : -1;
}

int WaitShell(pid_t pid) {
  int status = 0;
  if (pid <= 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

double TimedShell(const std::string& script) {
  const auto t0 = Clock::now();
  return WaitShell(StartShell(script)) == 0 ? Seconds(t0) : -1;
}

// SIGINT to pid once its call is under way; the time from the signal to its end.
double InterruptLatency(pid_t pid) {
  std::this_thread::sleep_for(kInDownload);
  const auto t0 = Clock::now();
  kill(pid, SIGINT);
  WaitShell(pid);
  return Seconds(t0);
}

std::vector<double> TenLs(const std::string& tty) {
  std::vector<double> runs;
  for (int i = 0; i < kRuns; ++i) runs.push_back(RunVantrel({"--port", tty, "ls"}));
  return runs;
}

bool AnyFailed(const std::vector<double>& runs) { return std::find(runs.begin(), runs.end(), -1.0) != runs.end(); }

}  // namespace

int main() {
  char pattern[] = "/tmp/vantrel-holder-bench.XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const std::string folder = pattern;
  const std::string root = folder + "/disk";
  const std::string mountpoint = folder + "/mnt";
  std::filesystem::create_directories(root + "/DOCS");
  std::filesystem::create_directories(mountpoint);
  std::ofstream(root + "/BIG.BIN", std::ios::binary) << std::string(kBigBytes, 'B');
  std::ofstream(root + "/DOCS/A.TXT") << "a\n";
  setenv("VANTREL_SHARED_STATE", ("/vantrel-holder-bench-" + std::to_string(getpid())).c_str(), 1);
  setenv("XDG_CACHE_HOME", (folder + "/cache").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (folder + "/run").c_str(), 1);
  std::filesystem::create_directories(folder + "/run");
  std::filesystem::permissions(folder + "/run", std::filesystem::perms::owner_all);

  int failed = 0;
  {
    Emulator sim;
    if (!sim.Start({"--fill", "5"})) return 1;
    const std::vector<double> alone = TenLs(sim.tty);
    RunVantrel({"--port", sim.tty, "--persist", "60", "version"});
    const std::vector<double> through = TenLs(sim.tty);
    RunVantrel({"--port", sim.tty, "disconnect"});
    if (AnyFailed(alone) || AnyFailed(through)) return 1;
    std::printf("vantrel ls, median of %d runs: %.0f ms negotiating each, %.1f ms through a holder (goal <= 30 ms)\n",
                kRuns, Median(alone) * 1000, Median(through) * 1000);
  }
  {
    Emulator sim;
    if (!sim.Start({"--pace", "9600", "--root", root})) return 1;
    RunVantrel({"--port", sim.tty, "--persist", "60", "version"});
    const pid_t get = StartVantrel({"--port", sim.tty, "get", "BIG.BIN", folder + "/big.bin"}, true);
    std::printf("Ctrl-C of a vantrel get through a holder at 9600 bit/s: %.2f s to its end (goal <= 2 s)\n",
                InterruptLatency(get));
    RunVantrel({"--port", sim.tty, "disconnect"});

    if (RunVantrel({"--port", sim.tty, "mount", mountpoint}) < 0) {
      std::fprintf(stderr, "cannot mount at %s (may this user mount FUSE file systems?)\n", mountpoint.c_str());
      failed = 1;
    } else {
      TimedShell("ls " + mountpoint + "/DOCS > /dev/null");
      const pid_t cat = StartShell("exec cat " + mountpoint + "/BIG.BIN > /dev/null");
      std::this_thread::sleep_for(kListingAged);
      std::vector<double> listed;
      for (int i = 0; i < 5; ++i) listed.push_back(TimedShell("ls " + mountpoint + "/DOCS > /dev/null"));
      std::printf("ls of a listed folder on the mount while cat downloads at 9600 bit/s: %.1f ms (goal <= 50 ms)\n",
                  Median(listed) * 1000);
      std::printf("Ctrl-C of that cat: %.2f s to its end (goal <= 2 s)\n", InterruptLatency(cat));
      RunVantrel({"unmount", mountpoint});
    }
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return failed;
}
