// Prints what the port lock scope buys a lab: four devices (four vantrel-sim on the same tree
// of 200 files of 1 to 20 KB, unpaced) backed up by four `vantrel backup` runs at once with
// VANTREL_LOCK_SCOPE=port, against one run alone; the same four runs with no lock in common
// (each its own shared state), which is what the machine itself allows; and what the default
// scope does with them. BENCH_DIR names the folder to work in (default /tmp).
#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "bench/backup_tree.h"
#include "commands/shared_link_state.h"
#include "platform/shared_place.h"

namespace {

constexpr int kDevices = 4;
constexpr int kRounds = 7;
constexpr int kBusyStatus = 5;  // vantrel's exit status for -6

std::vector<std::string> Backup(const std::string& tty, const std::string& target) {
  return {"--port", tty, "backup", target};
}

enum class Locks { Shared, Apart };

// Runs one backup per device at once; the time until the last has ended, or -1 when one
// failed. `statuses` gets every exit status. Apart: each run has a shared state of its own.
double RunTogether(const std::array<Emulator, kDevices>& sims, const std::string& targetBase,
                   std::array<int, kDevices>& statuses, bool quiet, Locks locks = Locks::Shared) {
  const auto t0 = Clock::now();
  std::array<pid_t, kDevices> pids{};
  for (int i = 0; i < kDevices; ++i) {
    std::vector<std::string> environment;
    if (locks == Locks::Apart) {
      environment.push_back("VANTREL_SHARED_STATE=" + std::string(getenv("VANTREL_SHARED_STATE")) + "-apart-" +
                            std::to_string(i));
    }
    pids[i] = StartVantrel(Backup(sims[i].tty, targetBase + std::to_string(i)), quiet, environment);
  }
  bool ok = true;
  for (int i = 0; i < kDevices; ++i) {
    statuses[i] = WaitVantrel(pids[i]);
    ok = ok && statuses[i] == 0;
  }
  const double took = Seconds(t0);
  return ok ? took : -1;
}

}  // namespace

int main() {
  const char* base = getenv("BENCH_DIR");
  std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/vantrel-parallel-bench.XXXXXX";
  if (!mkdtemp(pattern.data())) return 1;
  const std::string folder = pattern.c_str();
  const std::string shared = "/vantrel-parallel-bench-" + std::to_string(getpid());
  setenv("VANTREL_SHARED_STATE", shared.c_str(), 1);

  std::array<Emulator, kDevices> sims;
  size_t bytes = 0;
  for (int i = 0; i < kDevices; ++i) {
    const std::string root = folder + "/device" + std::to_string(i);
    bytes = 0;
    for (const DeviceFile& f : MakeTree(root)) bytes += f.size;
    if (!sims[i].Start({"--root", root, "--greet-interval", "50", "--disk-size", "16777216"})) {
      std::fprintf(stderr, "vantrel-sim %d did not start\n", i);
      return 1;
    }
  }

  // Rounds alternate the two ways, so a warmer cache or a busier machine favours neither.
  setenv("VANTREL_LOCK_SCOPE", "port", 1);
  std::vector<double> ones, togethers, aparts;
  for (int round = 0; round < kRounds; ++round) {
    const std::string base = folder + "/round" + std::to_string(round);
    const double one = RunVantrel(Backup(sims[0].tty, base + "-alone"));
    std::array<int, kDevices> statuses{};
    double together = 0, apart = 0;
    if (round % 2 == 0) {
      together = RunTogether(sims, base + "-together", statuses, false);
      apart = RunTogether(sims, base + "-apart", statuses, false, Locks::Apart);
    } else {
      apart = RunTogether(sims, base + "-apart", statuses, false, Locks::Apart);
      together = RunTogether(sims, base + "-together", statuses, false);
    }
    if (one < 0 || together < 0 || apart < 0) {
      std::fprintf(stderr, "a run failed\n");
      return 1;
    }
    ones.push_back(one);
    togethers.push_back(together);
    aparts.push_back(apart);
  }

  // The default scope: one call at a time on the machine, so all but one run are refused.
  unsetenv("VANTREL_LOCK_SCOPE");
  std::array<int, kDevices> statuses{};
  RunTogether(sims, folder + "/machine", statuses, true);
  int refused = 0;
  for (int status : statuses) refused += status == kBusyStatus;

  const double one = Median(ones), together = Median(togethers), apart = Median(aparts);
  std::printf("each device: %d files in %d directories, %zu bytes, unpaced pty; medians of %d rounds\n", kFiles,
              kDirectories, bytes, kRounds);
  std::printf("VANTREL_LOCK_SCOPE=port, one backup alone:              %.3f s\n", one);
  std::printf("VANTREL_LOCK_SCOPE=port, %d backups at once on %d ports:  %.3f s  (%.2fx one run; goal < 1.3x)\n",
              kDevices, kDevices, together, together / one);
  std::printf("no lock in common, the same %d at once:                  %.3f s  (%.2fx one run)\n", kDevices, apart,
              apart / one);
  std::printf("default scope, the same %d at once: %d refused as busy (exit status %d)\n", kDevices, refused,
              kBusyStatus);

  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  const q417::SharedPlace place = q417::SharedPlace::ForUser();
  place.Remove(shared);
  for (int i = 0; i < kDevices; ++i) place.Remove(shared + "-apart-" + std::to_string(i));
  for (const Emulator& sim : sims) {
    struct stat st {};
    if (stat(sim.tty.c_str(), &st) == 0) place.Remove(q417::SharedLinkState::DeviceObjectName(st.st_rdev));
  }
  return 0;
}
