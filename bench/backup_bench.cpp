// Prints the cost of walking a tree in `vantrel backup`: a device of 200 files of 1 to 20 KB
// (vantrel-sim on a folder, unpaced), the sum of the 200 single downloads (one link, timed one
// by one), the first backup into an empty folder, and the second, incremental one.
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "bench/backup_tree.h"
#include "platform/shared_place.h"
#include "q417tov32.h"

namespace {

constexpr int kRounds = 5;

// The 200 downloads one by one on one link, each timed; the sum, or -1 when one failed.
double SingleDownloads(const std::vector<DeviceFile>& files, const std::string& target) {
  int32_t result = 0;
  if (u_nego(nullptr, 1, 30, 4, &result) != 0) return -1;
  double sum = 0;
  for (const DeviceFile& f : files) {
    const auto t0 = Clock::now();
    if (u_download(nullptr, 1, 0, 4, f.devicePath.c_str(), target.c_str(), &result) != 0) sum = -1e9;
    sum += Seconds(t0);
  }
  u_end(nullptr, 1, 5, 4, &result);
  return sum < 0 ? -1 : sum;
}

}  // namespace

int main() {
  char pattern[] = "/tmp/vantrel-backup-bench.XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const std::string folder = pattern;
  const std::vector<DeviceFile> files = MakeTree(folder + "/device");
  size_t bytes = 0;
  for (const DeviceFile& f : files) bytes += f.size;
  const std::string shared = "/vantrel-backup-bench-" + std::to_string(getpid());
  setenv("VANTREL_SHARED_STATE", shared.c_str(), 1);

  Emulator sim;
  if (!sim.Start({"--root", folder + "/device", "--greet-interval", "50", "--disk-size", "16777216"})) {
    std::fprintf(stderr, "vantrel-sim did not start\n");
    return 1;
  }
  setenv("VANTREL_COM1", sim.tty.c_str(), 1);

  // Rounds alternate the two ways, so a warmer cache or a busier machine favours neither.
  std::vector<double> singles, firsts, seconds;
  for (int round = 0; round < kRounds; ++round) {
    const double single = SingleDownloads(files, folder + "/single.bin");
    const std::vector<std::string> backup = {"--port", sim.tty, "backup",
                                             folder + "/backup" + std::to_string(round)};
    const double first = RunVantrel(backup);
    const double second = RunVantrel(backup);
    if (single < 0 || first < 0 || second < 0) {
      std::fprintf(stderr, "a run failed\n");
      return 1;
    }
    singles.push_back(single);
    firsts.push_back(first);
    seconds.push_back(second);
  }
  const double single = Median(singles), first = Median(firsts), second = Median(seconds);
  std::printf("device: %d files in %d directories, %zu bytes, unpaced pty; medians of %d rounds\n", kFiles,
              kDirectories, bytes, kRounds);
  std::printf("sum of the %d single downloads (one link): %.3f s\n", kFiles, single);
  std::printf("first backup (whole program run):          %.3f s  walk overhead %.3f s (%.0f%%)\n", first,
              first - single, (first - single) / single * 100);
  std::printf("second backup, nothing to transfer:        %.3f s\n", second);
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  q417::SharedPlace::ForUser().Remove(shared);
  return 0;
}
