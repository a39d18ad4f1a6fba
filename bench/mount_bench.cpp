// Prints what the mount costs against the plain command line, on vantrel-sim as its own
// process (unpaced pseudo-terminal): cp of 1 MiB into and out of the mount against
// `vantrel put` and `vantrel get` of the same file, and ls -l of 128 entries, first with the
// listing fetched and then from the mount's cache. Needs a user who may mount (FUSE).
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <thread>

#include "bench/backup_tree.h"

namespace {

constexpr int kRounds = 5;
constexpr size_t kFileBytes = 1 << 20;
constexpr int kEntries = 128;
// Longer than the mount's listing lifetime, so the next ls fetches the listing again.
constexpr auto kListingAged = std::chrono::milliseconds(2100);

double Timed(const std::function<bool()>& step) {
  const auto t0 = Clock::now();
  return step() ? Seconds(t0) : -1;
}

bool CopyFile(const std::string& from, const std::string& to) {
  std::error_code error;
  return std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, error);
}

bool RunQuiet(const std::string& command) { return std::system(command.c_str()) == 0; }

}  // namespace

int main() {
  char pattern[] = "/tmp/vantrel-mount-bench.XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const std::string folder = pattern;
  const std::string mountpoint = folder + "/mnt";
  std::filesystem::create_directories(mountpoint);
  {
    std::mt19937 random(417);
    std::string bytes(kFileBytes, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    std::ofstream(folder + "/one.bin", std::ios::binary) << bytes;
  }
  setenv("VANTREL_SHARED_STATE", ("/vantrel-mount-bench-" + std::to_string(getpid())).c_str(), 1);
  setenv("XDG_CACHE_HOME", (folder + "/cache").c_str(), 1);

  Emulator sim;
  if (!sim.Start({"--greet-interval", "50", "--disk-size", "16777216", "--fill", std::to_string(kEntries)})) {
    std::fprintf(stderr, "vantrel-sim did not start\n");
    return 1;
  }
  const std::string local = folder + "/one.bin";
  std::vector<double> puts, gets, cpIn, cpOut, listed, cached;
  for (int round = 0; round < kRounds; ++round) {
    puts.push_back(RunVantrel({"--port", sim.tty, "put", local, "PUT.BIN"}));
    gets.push_back(RunVantrel({"--port", sim.tty, "get", "PUT.BIN", folder + "/got.bin"}));
    if (RunVantrel({"--port", sim.tty, "mount", mountpoint}) < 0) {
      std::fprintf(stderr, "cannot mount at %s (may this user mount FUSE file systems?)\n", mountpoint.c_str());
      return 1;
    }
    // The mount's link is up: the copies start at once, as put and get start with theirs.
    cpIn.push_back(Timed([&] { return CopyFile(local, mountpoint + "/CP.BIN"); }));
    cpOut.push_back(Timed([&] { return CopyFile(mountpoint + "/CP.BIN", folder + "/back.bin"); }));
    std::this_thread::sleep_for(kListingAged);
    listed.push_back(Timed([&] { return RunQuiet("ls -l " + mountpoint + " > /dev/null"); }));
    cached.push_back(Timed([&] { return RunQuiet("ls -l " + mountpoint + " > /dev/null"); }));
    RunVantrel({"unmount", mountpoint});
    // The background program ends its link before the next put can have the port.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  for (const auto* v : {&puts, &gets, &cpIn, &cpOut, &listed, &cached}) {
    if (std::find(v->begin(), v->end(), -1.0) != v->end()) {
      std::fprintf(stderr, "a run failed\n");
      return 1;
    }
  }
  std::printf("1 MiB, median of %d rounds, unpaced pseudo-terminal:\n", kRounds);
  std::printf("  into the device: vantrel put %.3f s (negotiation included), cp into the mount %.3f s (%.2fx)\n",
              Median(puts), Median(cpIn), Median(cpIn) / Median(puts));
  std::printf("  out of the device: vantrel get %.3f s (negotiation included), cp out of the mount %.3f s (%.2fx)\n",
              Median(gets), Median(cpOut), Median(cpOut) / Median(gets));
  std::printf("ls -l of %d entries: %.1f ms with the listing fetched, %.1f ms from the mount's cache\n", kEntries + 2,
              Median(listed) * 1000, Median(cached) * 1000);
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return 0;
}
