// Prints the link's figures against the emulated device on a pseudo-terminal:
//  - CPU time of a process that waits 10 s in u_nego for a silent device;
//  - round trip of u_ver, median of 100 calls, ViewMode 0, headless loop;
//  - wall time of one `vantrel version` run against vantrel-sim as its own process, with the
//    emulator's default greeting interval and with 20 ms, so the negotiation's share shows.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "bench/emulator_process.h"
#include "emulator/device_server.h"
#include "platform/shared_place.h"
#include "q417tov32.h"

namespace {

double SilentNegotiationCpuMs(const char* seconds) {
  char* argv[] = {const_cast<char*>(LINK_CLIENT), const_cast<char*>("nego"), const_cast<char*>(seconds), nullptr};
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, LINK_CLIENT, &quiet, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&quiet);
  if (spawned != 0) return -1;
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// Wall time of `vantrel --port TTY version`, its output dropped; -1 when it fails.
double VersionRunMs(const std::string& tty) {
  char* argv[] = {const_cast<char*>(VANTREL_PROGRAM), const_cast<char*>("--port"), const_cast<char*>(tty.c_str()),
                  const_cast<char*>("version"), nullptr};
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  const auto t0 = Clock::now();
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, VANTREL_PROGRAM, &quiet, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&quiet);
  if (spawned != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return Seconds(t0) * 1e3;
}

double CpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

}  // namespace

int main() {
  const std::string shared = "/q417tov32-bench-" + std::to_string(getpid());
  setenv("VANTREL_SHARED_STATE", shared.c_str(), 1);
  vsim::DeviceServer device;
  if (!device.Start()) {
    std::fprintf(stderr, "emulator: %s\n", device.Error().c_str());
    return 1;
  }
  setenv("VANTREL_COM1", device.SlavePath().c_str(), 1);

  device.UpdateFaults([](vsim::Faults& f) { f.silent = true; });
  // The two differ by 8 s of waiting; start-up (loading the libraries) is most of either, and
  // varies from run to run by about as much as the waiting costs: medians of alternate runs.
  std::vector<double> tens, twos;
  for (int run = 0; run < 3; ++run) {
    tens.push_back(SilentNegotiationCpuMs("10"));
    twos.push_back(SilentNegotiationCpuMs("2"));
  }
  std::sort(tens.begin(), tens.end());
  std::sort(twos.begin(), twos.end());
  const double ten = tens[1], two = twos[1];
  const double spread = std::max(tens.back() - tens.front(), twos.back() - twos.front());
  std::printf(
      "silent device, CPU of a client process that waits in u_nego (median of 3): %.1f ms for 10 s, %.1f ms "
      "for 2 s; the 8 s of waiting cost %.1f ms%s (runs spread over %.1f ms)\n",
      ten, two, ten - two, ten - two < spread ? ", within the runs' spread" : "", spread);
  const double before = CpuMs();
  int32_t waited = 0;
  u_nego(nullptr, 1, 10, 4, &waited);
  std::printf("u_nego waiting 10 s in this process (result %d): %.2f ms CPU, the idle emulator thread included\n",
              waited, CpuMs() - before);
  device.SetFaults({});

  int32_t result = 0;
  if (u_nego(nullptr, 1, 5, 4, &result) != 0) {
    std::fprintf(stderr, "u_nego failed: %d\n", result);
    return 1;
  }
  std::vector<double> us;
  for (int i = 0; i < 100; ++i) {
    char version[8];
    const auto t0 = std::chrono::steady_clock::now();
    u_ver(nullptr, 1, 0, 4, version, &result);
    const auto t1 = std::chrono::steady_clock::now();
    if (result != 0) std::fprintf(stderr, "u_ver failed: %d\n", result);
    us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
  }
  std::sort(us.begin(), us.end());
  std::printf("u_ver round trip over a pseudo-terminal: median %.0f us, min %.0f us, max %.0f us (100 calls)\n", us[50],
              us.front(), us.back());

  // A directory of 128 entries: 26 pages, the last one of 3 entries.
  device.WithDevice([](vsim::Device& d) {
    d.State().disk.MakeDirectory("\\BIG");
    d.State().disk.Fill("\\BIG", 128);
  });
  std::vector<uint8_t> entries(128 * 22);
  std::vector<double> ms;
  for (int i = 0; i < 20; ++i) {
    int32_t freeBytes = 0;
    const auto t0 = std::chrono::steady_clock::now();
    const int32_t n = u_dir(nullptr, 1, 0, 4, "\\BIG\\*.*", entries.data(), 128 * 22, &freeBytes, &result);
    const auto t1 = std::chrono::steady_clock::now();
    if (n != 128) std::fprintf(stderr, "u_dir listed %d (result %d)\n", n, result);
    ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  std::sort(ms.begin(), ms.end());
  std::printf("u_dir of 128 entries (26 pages): median %.2f ms, %.0f us per page (20 calls)\n", ms[10],
              ms[10] * 1000 / 26);
  u_end(nullptr, 1, 5, 4, &result);
  device.Stop();

  for (const char* interval : {"", "20"}) {
    std::vector<std::string> args;
    if (*interval != '\0') args = {"--greet-interval", interval};
    Emulator sim;
    if (!sim.Start(args)) return 1;
    std::vector<double> runs;
    for (int i = 0; i < 10; ++i) runs.push_back(VersionRunMs(sim.tty));
    std::sort(runs.begin(), runs.end());
    std::printf(
        "vantrel version, one run, greeting interval %s ms: median %.0f ms, min %.0f ms, max %.0f ms (10 runs)\n",
        *interval != '\0' ? interval : "500 (default)", runs[5], runs.front(), runs.back());
  }
  q417::SharedPlace::ForUser().Remove(shared);
  return 0;
}
