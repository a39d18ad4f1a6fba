// Prints the cost of walking a tree in `vantrel backup`: a device of 200 files of 1 to 20 KB
// (vantrel-sim on a folder, unpaced), the sum of the 200 single downloads (one link, timed one
// by one), the first backup into an empty folder, and the second, incremental one.
#include <sys/mman.h>
#include <sys/stat.h>
#include <utime.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "bench/emulator_process.h"
#include "q417tov32.h"

namespace {

constexpr int kFiles = 200;
constexpr int kDirectories = 10;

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

// Runs vantrel with args; its wall time, or -1 when it failed.
double RunVantrel(const std::vector<std::string>& args) {
  std::vector<char*> argv = {const_cast<char*>(VANTREL_PROGRAM)};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const auto t0 = Clock::now();
  pid_t pid = -1;
  if (posix_spawn(&pid, VANTREL_PROGRAM, nullptr, nullptr, argv.data(), environ) != 0) return -1;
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

  // The single transfers, on one link.
  int32_t result = 0;
  if (u_nego(nullptr, 1, 30, 3, &result) != 0) {
    std::fprintf(stderr, "u_nego failed: %d\n", result);
    return 1;
  }
  double single = 0;
  const std::string target = folder + "/single.bin";
  for (const DeviceFile& f : files) {
    const auto t0 = Clock::now();
    if (u_download(nullptr, 1, 0, 3, f.devicePath.c_str(), target.c_str(), &result) != 0) {
      std::fprintf(stderr, "u_download %s failed: %d\n", f.devicePath.c_str(), result);
      return 1;
    }
    single += Seconds(t0);
  }
  u_end(nullptr, 1, 5, 3, &result);

  const std::vector<std::string> backup = {"--port", sim.tty, "--baud", "38400", "backup", folder + "/backup"};
  const double first = RunVantrel(backup);
  const double second = RunVantrel(backup);
  std::printf("device: %d files in %d directories, %zu bytes, unpaced pty\n", kFiles, kDirectories, bytes);
  std::printf("sum of the %d single downloads (one link): %.3f s\n", kFiles, single);
  std::printf("first backup (whole program run):          %.3f s  walk overhead %.3f s (%.0f%%)\n", first,
              first - single, (first - single) / single * 100);
  std::printf("second backup, nothing to transfer:        %.3f s\n", second);
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  shm_unlink(shared.c_str());
  return first < 0 || second < 0 ? 1 : 0;
}
