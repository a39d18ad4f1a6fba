// Prints the cost of walking a tree in `vantrel backup`: a device of 200 files of 1 to 20 KB
// (vantrel-sim on a folder, unpaced), the sum of the 200 single downloads (one link, timed one
// by one), the first backup into an empty folder, and the second, incremental one.
#include <fcntl.h>
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "bench/emulator_process.h"
#include "platform/shared_place.h"
#include "q417tov32.h"

namespace {

constexpr int kFiles = 200;
constexpr int kDirectories = 10;
constexpr int kRounds = 5;

struct DeviceFile {
  std::string devicePath;
  size_t size;
};

// 200 files in ten directories, sizes 1 to 20 KB, with a date two days back.
std::vector<DeviceFile> MakeTree(const std::string& root) {
  std::mt19937 random(417);
  std::uniform_int_distribution<size_t> size(1024, 20 * 1024);
  std::vector<DeviceFile> files;
  for (int d = 0; d < kDirectories; ++d) {
    const std::string dir = "D" + std::to_string(d);
    std::filesystem::create_directories(root + "/" + dir);
    for (int f = 0; f < kFiles / kDirectories; ++f) {
      const std::string name = "F" + std::to_string(f) + ".BIN";
      const size_t n = size(random);
      std::vector<char> data(n);
      for (char& c : data) c = static_cast<char>(random());
      const std::string path = root + "/" + dir + "/" + name;
      std::ofstream(path, std::ios::binary).write(data.data(), static_cast<std::streamsize>(n));
      const time_t when = time(nullptr) - 2 * 86400;
      const utimbuf times{when, when};
      utime(path.c_str(), &times);
      files.push_back({"\\" + dir + "\\" + name, n});
    }
  }
  return files;
}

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

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Runs vantrel with args; its wall time, or -1 when it failed.
double RunVantrel(const std::vector<std::string>& args) {
  std::vector<char*> argv = {const_cast<char*>(VANTREL_PROGRAM)};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const auto t0 = Clock::now();
  pid_t pid = -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const int spawned = posix_spawn(&pid, VANTREL_PROGRAM, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  const double took = Seconds(t0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? took : -1;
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
