// Prints transfer figures against vantrel-sim running as its own process on a pseudo-terminal:
//  - unpaced: 1 MiB upload and 1 MiB download, run alternately with pty_floor (a tight C
//    stop-and-wait loop over a pseudo-terminal, the floor this machine's kernel allows), and
//    ours/floor for each direction;
//  - paced at 38400 bit/s: 64 KiB each way as a share of the stop-and-wait line limit, and the
//    CPU this process used per MiB in each direction.
//  With the argument "paced", only the paced runs (for a profile of their CPU).
#include <fcntl.h>
#include <spawn.h>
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
};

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
  auto t0 = Clock::now();
  if (u_upload(nullptr, 1, 0, 3, up.c_str(), "\\B.BIN", &result) == 0) t.upload.seconds = Seconds(t0);
  else std::fprintf(stderr, "u_upload failed: %d\n", result);
  t.upload.cpu = CpuSeconds() - cpu0;
  cpu0 = CpuSeconds();
  t0 = Clock::now();
  if (u_download(nullptr, 1, 0, 3, "\\B.BIN", down.c_str(), &result) == 0) t.download.seconds = Seconds(t0);
  else std::fprintf(stderr, "u_download failed: %d\n", result);
  t.download.cpu = CpuSeconds() - cpu0;
  u_end(nullptr, 1, 5, 3, &result);
  return t;
}

// One pty_floor run of 1 MiB in `direction` (down or up): its seconds, -1 when it failed.
double FloorSeconds(const char* direction) {
  int out[2];
  if (pipe(out) != 0) return -1;
  char* argv[] = {const_cast<char*>(PTY_FLOOR), const_cast<char*>("8192"), const_cast<char*>("1"),
                  const_cast<char*>(direction), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, PTY_FLOOR, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  std::string text;
  char buffer[256];
  for (ssize_t n; rc == 0 && (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  close(out[0]);
  int status = 0;
  if (rc == 0) waitpid(pid, &status, 0);
  double seconds = -1;
  if (rc != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
      std::sscanf(text.c_str(), "floor s/MiB: %lf", &seconds) != 1)
    return -1;
  return seconds;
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
    std::printf("unpaced pty, 1 MiB (median of %d): upload %.3f s (%.1f us/block, CPU %.2f s), download %.3f s "
                "(%.1f us/block, CPU %.2f s)\n",
                kRounds, u, u * 1e6 / blocks, Median(upCpu), d, d * 1e6 / blocks, Median(downCpu));
    std::printf("pty floor (pty_floor, 8192 blocks, alternating with ours): up %.3f s, down %.3f s; "
                "ours/floor: upload %.2f, download %.2f\n",
                fu, fd, fu > 0 ? u / fu : -1, fd > 0 ? d / fd : -1);
  }
  {
    Emulator sim;
    if (!sim.Start({"--pace", "38400"})) return 1;
    setenv("VANTREL_COM1", sim.tty.c_str(), 1);
    constexpr size_t k64KiB = 64 << 10;
    const Timing t = RoundTrip(folder, k64KiB);
    // Stop and wait: 128 data bytes cost a 132-byte block and a 1-byte ACK at 3840 bytes/s.
    const double limit = 3840.0 * 128 / 133;
    const double perMiB = static_cast<double>(kMiB) / k64KiB;
    std::printf("paced 38400 bit/s, 64 KiB, line limit %.1f bytes/s: upload %.2f s = %.3f of the limit, CPU %.3f s/MiB; "
                "download %.2f s = %.3f of the limit, CPU %.3f s/MiB\n",
                limit, t.upload.seconds, k64KiB / t.upload.seconds / limit, t.upload.cpu * perMiB, t.download.seconds,
                k64KiB / t.download.seconds / limit, t.download.cpu * perMiB);
  }
  q417::SharedPlace::ForUser().Remove(shared);
  [[maybe_unused]] int rc = std::system(("rm -rf " + folder).c_str());
  return 0;
}
