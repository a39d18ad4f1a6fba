// Prints the cost of walking a tree in `vantrel backup`: a device of 200 files of 1 to 20 KB
// (vantrel-sim on a folder, unpaced), the sum of the 200 single downloads (one link, timed one
// by one), the first backup into an empty folder, and the second, incremental one. Then the
// round trip of a backup folder of 300 files, a third of them with long or Japanese names:
// restore and backup once, then backup and restore again with nothing changed, timed, with
// the transfers the device counted (which must be none) and what either side gained.
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "bench/backup_tree.h"
#include "emulator/device_server.h"
#include "link/protocol.h"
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

constexpr int kRoundTripFiles = 300;

size_t CountEntries(const std::string& root) {
  size_t n = 0;
  for (auto it = std::filesystem::recursive_directory_iterator(root);
       it != std::filesystem::recursive_directory_iterator(); ++it)
    ++n;
  return n;
}

size_t DeviceEntries(vsim::DeviceServer& server) {
  size_t n = 0;
  server.WithDevice([&](vsim::Device& d) {
    std::function<void(const std::string&)> walk = [&](const std::string& dir) {
      std::vector<q417::DirEntry> entries;
      d.State().disk.List(dir + "\\*.*", entries);
      for (const q417::DirEntry& e : entries) {
        const std::string name(reinterpret_cast<const char*>(e.name));
        if (name == "." || name == "..") continue;
        ++n;
        if (e.attributes & q417::kAttributeDirectory) walk(dir + "\\" + name);
      }
    };
    walk("");
  });
  return n;
}

// 300 files of 1 to 8 KB in ten folders of the PC: in each, ten long names, five Japanese
// ones and fifteen 8.3 ones.
void MakePcFolder(const std::string& root) {
  std::mt19937 random(27);
  std::uniform_int_distribution<size_t> size(1024, 8 * 1024);
  for (int d = 0; d < kDirectories; ++d) {
    const std::string dir = root + "/" + (d % 2 ? "Folder number " : "DIR") + std::to_string(d);
    std::filesystem::create_directories(dir);
    for (int f = 0; f < kRoundTripFiles / kDirectories; ++f) {
      const std::string name = f < 10   ? "Long file name " + std::to_string(f) + ".txt"
                               : f < 15 ? "日本語のファイル" + std::to_string(f) + ".txt"
                                        : "F" + std::to_string(f) + ".TXT";
      std::vector<char> data(size(random));
      for (char& c : data) c = static_cast<char>(random());
      std::ofstream(dir + "/" + name, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
    }
  }
}

uint32_t Transfers(vsim::DeviceServer& server) {
  const vsim::DeviceCounters counters = server.Counters();
  return counters.requests[q417::OP_DOWNLOAD] + counters.requests[q417::OP_UPLOAD];
}

// False when a run failed or anything was transferred or made after the first cycle.
bool RoundTrip(const std::string& folder) {
  vsim::ServerOptions options;
  options.device.greetIntervalMs = 50;
  vsim::DeviceServer server(options);
  if (!server.Start()) {
    std::fprintf(stderr, "the emulator did not start: %s\n", server.Error().c_str());
    return false;
  }
  const std::string pc = folder + "/round-trip";
  MakePcFolder(pc);
  const auto run = [&](const char* command) { return RunVantrel({"--port", server.SlavePath(), command, pc}); };
  if (run("restore") < 0 || run("backup") < 0) {
    std::fprintf(stderr, "the first cycle failed\n");
    return false;
  }
  const size_t pcEntries = CountEntries(pc), deviceEntries = DeviceEntries(server);
  const uint32_t before = Transfers(server);
  std::vector<double> backups, restores;
  for (int round = 0; round < kRounds; ++round) {
    const double backup = run("backup"), restore = run("restore");
    if (backup < 0 || restore < 0) {
      std::fprintf(stderr, "a cycle failed\n");
      return false;
    }
    backups.push_back(backup);
    restores.push_back(restore);
  }
  const uint32_t transfers = Transfers(server) - before;
  std::printf("round trip of %d PC files (a third with long or Japanese names), medians of %d cycles:\n",
              kRoundTripFiles, kRounds);
  std::printf("second backup, nothing changed:  %.3f s\n", Median(backups));
  std::printf("second restore, nothing changed: %.3f s\n", Median(restores));
  std::printf("transfers in those %d cycles: %u; entries gained: PC %zd, device %zd\n", kRounds, transfers,
              static_cast<ssize_t>(CountEntries(pc) - pcEntries),
              static_cast<ssize_t>(DeviceEntries(server) - deviceEntries));
  server.Stop();
  return transfers == 0 && CountEntries(pc) == pcEntries && DeviceEntries(server) == deviceEntries;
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
    const std::vector<std::string> backup = {"--port", sim.tty, "backup", folder + "/backup" + std::to_string(round)};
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
  const bool roundTrip = RoundTrip(folder);
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  q417::SharedPlace::ForUser().Remove(shared);
  return roundTrip ? 0 : 1;
}
