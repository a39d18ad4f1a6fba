// Prints transfer figures against vantrel-sim running as its own process on a pseudo-terminal:
//  - unpaced: 1 MiB upload and 1 MiB download, run alternately with pty_floor (a tight C
//    stop-and-wait loop over a pseudo-terminal, the floor this machine's kernel allows), and
//    ours/floor for each direction;
//  - paced at 38400 bit/s: 32 KiB each way as a share of the stop-and-wait line limit, the
//    CPU this process used per MiB in each direction and its switches per block, run
//    alternately with paced_floor (the least CPU a C receiver and sender spend on such a line
//    here), and ours/floor.
//  With the argument "paced", only the paced runs (for a profile of their CPU).
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench/emulator_process.h"
#include "platform/shared_place.h"
#include "q417tov32.h"

namespace {

constexpr size_t kMiB = 1 << 20;
constexpr int kRounds = 3;

void WriteFile(const std::string& path, size_t n) {
  std::vector<char> data(n);
  for (size_t i = 0; i < n; ++i) data[i] = static_cast<char>(i * 31 + 7);
  std::ofstream(path, std::ios::binary).write(data.data(), data.size());
}

struct Direction {
  double seconds = -1, cpu = 0;
  long switches = 0;  // this process's threads put on a CPU: wakes and preemptions
};

long Switches() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_nvcsw + usage.ru_nivcsw;
}

struct Timing {
  Direction upload, download;
};

// Uploads size bytes as \B.BIN and downloads it again; -1 seconds for a failed direction.
Timing RoundTrip(const std::string& folder, size_t size) {
  const std::string up = folder + "/up.bin", down = folder + "/down.bin";
  WriteFile(up, size);
  Timing t;
  int32_t result = 0;
  if (u_nego(nullptr, 1, 30, 3, &result) != 0) {
    std::fprintf(stderr, "u_nego failed: %d\n", result);
    return t;
  }
  double cpu0 = CpuSeconds();
  long switches0 = Switches();
  auto t0 = Clock::now();
  if (u_upload(nullptr, 1, 0, 3, up.c_str(), "\\B.BIN", &result) == 0) t.upload.seconds = Seconds(t0);
  else std::fprintf(stderr, "u_upload failed: %d\n", result);
  t.upload.cpu = CpuSeconds() - cpu0;
  t.upload.switches = Switches() - switches0;
  cpu0 = CpuSeconds();
  switches0 = Switches();
  t0 = Clock::now();
  if (u_download(nullptr, 1, 0, 3, "\\B.BIN", down.c_str(), &result) == 0) t.download.seconds = Seconds(t0);
  else std::fprintf(stderr, "u_download failed: %d\n", result);
  t.download.cpu = CpuSeconds() - cpu0;
  t.download.switches = Switches() - switches0;
  u_end(nullptr, 1, 5, 3, &result);
  return t;
}

// What a floor program printed, or "" when it could not run or failed.
std::string RunFloor(const char* program, std::vector<std::string> args) {
  int out[2];
  if (pipe(out) != 0) return {};
  std::vector<char*> argv = {const_cast<char*>(program)};
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, program, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  std::string text;
  char buffer[256];
  for (ssize_t n; rc == 0 && (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  close(out[0]);
  int status = 0;
  if (rc == 0) waitpid(pid, &status, 0);
  return rc == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? text : std::string();
}

// One pty_floor run of 1 MiB in `direction` (down or up): its seconds, -1 when it failed.
double FloorSeconds(const char* direction) {
  double seconds = -1;
  const std::string text = RunFloor(PTY_FLOOR, {"8192", "1", direction});
  return std::sscanf(text.c_str(), "floor s/MiB: %lf", &seconds) == 1 ? seconds : -1;
}

// The paced floor's CPU per MiB for a download and an upload of `blocks` blocks each.
bool PacedFloor(int blocks, double& down, double& up) {
  const std::string text = RunFloor(PACED_FLOOR, {std::to_string(blocks), "due", "up"});
  const size_t at = text.find(':');
  return at != std::string::npos &&
         std::sscanf(text.c_str() + at, ": due %lf (%*f slices a block) up %lf", &down, &up) == 2;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? -1 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const bool pacedOnly = argc > 1 && std::strcmp(argv[1], "paced") == 0;
  char templ[] = "/tmp/q417-bench-XXXXXX";
  if (!mkdtemp(templ)) return 1;
  const std::string folder = templ;
  const std::string shared = "/q417tov32-xbench-" + std::to_string(getpid());
  setenv("VANTREL_SHARED_STATE", shared.c_str(), 1);

  const double blocks = kMiB / 128.0;
  if (!pacedOnly) {
    Emulator sim;
    if (!sim.Start({"--disk-size", "8388608"})) return 1;
    setenv("VANTREL_COM1", sim.tty.c_str(), 1);
    std::vector<double> up, down, upCpu, downCpu, floorUp, floorDown;
    // Alternately, so that both see the same state of the machine.
    for (int round = 0; round < kRounds; ++round) {
      const Timing t = RoundTrip(folder, kMiB);
      up.push_back(t.upload.seconds);
      down.push_back(t.download.seconds);
      upCpu.push_back(t.upload.cpu);
      downCpu.push_back(t.download.cpu);
      floorDown.push_back(FloorSeconds("down"));
      floorUp.push_back(FloorSeconds("up"));
    }
    const double u = Median(up), d = Median(down), fu = Median(floorUp), fd = Median(floorDown);
    std::printf(
        "unpaced pty, 1 MiB (median of %d): upload %.3f s (%.1f us/block, CPU %.2f s), download %.3f s "
        "(%.1f us/block, CPU %.2f s)\n",
        kRounds, u, u * 1e6 / blocks, Median(upCpu), d, d * 1e6 / blocks, Median(downCpu));
    std::printf(
        "pty floor (pty_floor, 8192 blocks, alternating with ours): up %.3f s, down %.3f s; "
        "ours/floor: upload %.2f, download %.2f\n",
        fu, fd, fu > 0 ? u / fu : -1, fd > 0 ? d / fd : -1);
  }
  {
    Emulator sim;
    if (!sim.Start({"--pace", "38400"})) return 1;
    setenv("VANTREL_COM1", sim.tty.c_str(), 1);
    constexpr size_t kPacedSize = 32 << 10;
    constexpr int kPacedBlocks = kPacedSize / 128;
    // Stop and wait: 128 data bytes cost a 132-byte block and a 1-byte ACK at 3840 bytes/s.
    const double limit = 3840.0 * 128 / 133;
    const double perMiB = static_cast<double>(kMiB) / kPacedSize;
    std::vector<double> up, down, upCpu, downCpu, upSwitches, downSwitches, floorUp, floorDown;
    // Alternately with the floor: what a wake costs on a virtual machine drifts by half.
    for (int round = 0; round < kRounds; ++round) {
      const Timing t = RoundTrip(folder, kPacedSize);
      up.push_back(t.upload.seconds);
      down.push_back(t.download.seconds);
      upCpu.push_back(t.upload.cpu * perMiB);
      downCpu.push_back(t.download.cpu * perMiB);
      upSwitches.push_back(static_cast<double>(t.upload.switches) / kPacedBlocks);
      downSwitches.push_back(static_cast<double>(t.download.switches) / kPacedBlocks);
      double fd = -1, fu = -1;
      if (!PacedFloor(kPacedBlocks, fd, fu)) std::fprintf(stderr, "paced_floor did not run\n");
      floorDown.push_back(fd);
      floorUp.push_back(fu);
    }
    const double u = Median(up), d = Median(down), uc = Median(upCpu), dc = Median(downCpu);
    const double fu = Median(floorUp), fd = Median(floorDown);
    std::printf(
        "paced 38400 bit/s, 32 KiB (median of %d), line limit %.1f bytes/s: upload %.2f s = %.3f of the limit, "
        "CPU %.3f s/MiB, %.2f switches a block; download %.2f s = %.3f of the limit, CPU %.3f s/MiB, "
        "%.2f switches a block\n",
        kRounds, limit, u, kPacedSize / u / limit, uc, Median(upSwitches), d, kPacedSize / d / limit, dc,
        Median(downSwitches));
    std::printf(
        "paced floor (paced_floor, %d blocks, alternating with ours): CPU upload %.3f s/MiB, download %.3f "
        "s/MiB; ours/floor: upload %.2f, download %.2f\n",
        kPacedBlocks, fu, fd, fu > 0 ? uc / fu : -1, fd > 0 ? dc / fd : -1);
  }
  q417::SharedPlace::ForUser().Remove(shared);
  [[maybe_unused]] int rc = std::system(("rm -rf " + folder).c_str());
  return 0;
}
